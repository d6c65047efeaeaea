// The errors the standard library raises from the containers and strings
// these programs use: a position out of range, a length past the largest, a
// string made from a null pointer, memory exhausted.
//
// The run-time's own versions throw std::out_of_range, std::length_error and
// std::logic_error, whose messages are kept in the library's old string type:
// linking them brings that whole string type, its exception classes and what
// they pull in (some 75 KB in each program). These throw LibraryError, a
// std::exception with the same message, instead. Nothing in the programs
// catches those three types by name (catch std::exception to handle them);
// memory errors keep their standard types.
#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>

namespace {

class LibraryError final : public std::exception {
 public:
  explicit LibraryError(const char* format, va_list arguments) { Format(format, arguments); }
  const char* what() const noexcept override { return message_; }

 private:
  // The library's messages use %s, %zu and %%; anything else is copied.
  void Format(const char* format, va_list arguments) {
    for (const char* f = format; *f && length_ + 1 < sizeof message_; ++f) {
      if (f[0] == '%' && f[1] == 's') {
        Append(va_arg(arguments, const char*));
        ++f;
      } else if (f[0] == '%' && f[1] == 'z' && f[2] == 'u') {
        AppendNumber(va_arg(arguments, size_t));
        f += 2;
      } else if (f[0] == '%' && f[1] == '%') {
        Append("%");
        ++f;
      } else {
        message_[length_++] = *f;
      }
    }
    message_[length_] = '\0';
  }
  void Append(const char* text) {
    while (text && *text && length_ + 1 < sizeof message_) message_[length_++] = *text++;
  }
  void AppendNumber(size_t value) {
    char digits[24];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value);
    while (n > 0 && length_ + 1 < sizeof message_) message_[length_++] = digits[--n];
  }

  char message_[256] = {};
  size_t length_ = 0;
};

[[noreturn]] void Raise(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  LibraryError error(format, arguments);
  va_end(arguments);
  throw error;
}

}  // namespace

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_logic_error(const char* what) { Raise("%s", what); }
void __throw_length_error(const char* what) { Raise("%s", what); }
void __throw_out_of_range_fmt(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  LibraryError error(format, arguments);
  va_end(arguments);
  throw error;
}

}  // namespace std
