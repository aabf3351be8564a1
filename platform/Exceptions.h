// The base exception of the whole code base and the few platform-level exceptions
// that the crypto and stream layers raise.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace corvane::platform {

// printf-style formatting into a std::string (the messages of this system use %d and %s).
std::string FormatText(const char* Format, ...) __attribute__((format(printf, 1, 2)));

// Every exception of the system derives from this one: a message and an integer code.
class EBaseError : public std::exception {
public:
  explicit EBaseError(std::string Message, int32_t ErrorCode = 0)
      : FMessage(std::move(Message)), FErrorCode(ErrorCode) {}

  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }
  int32_t ErrorCode() const noexcept { return FErrorCode; }

private:
  std::string FMessage;
  int32_t FErrorCode;
};

// Declares an exception class that only narrows its base.
#define CORVANE_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {                  \
  public:                                     \
    using Base::Base;                         \
  }

// Raised by key schedules that reject a key size.
CORVANE_DECLARE_EXCEPTION(EEncryptionError, EBaseError);

// Stream failures.
CORVANE_DECLARE_EXCEPTION(EStreamError, EBaseError);
CORVANE_DECLARE_EXCEPTION(EReadError, EStreamError);
CORVANE_DECLARE_EXCEPTION(EWriteError, EStreamError);
CORVANE_DECLARE_EXCEPTION(EFOpenError, EStreamError);

// Text conversion failures (invalid UTF-8 or UTF-16 input).
CORVANE_DECLARE_EXCEPTION(EConvertError, EBaseError);

}  // namespace corvane::platform
