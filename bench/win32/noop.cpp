// noop: a console program that ends at once with code 0. It imports only
// kernel32 and the C run-time, unlike `startclock nothing` (startclock
// imports user32 for its window search, and user32 starts the window system
// and the font list when it is loaded): the start-up table shows both, for
// scale.
int main() { return 0; }
