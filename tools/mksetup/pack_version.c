/* Keeps the packer library non-empty before its writers exist. */
const char* kwpack_version(void) { return "1"; }
