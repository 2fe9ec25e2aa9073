#include "base/exception.h"

#include "base/text.h"

Exception::Exception(std::wstring message) : Exception(std::move(message), 0) {}

Exception::Exception(std::wstring message, int code)
    : message_(std::move(message)), utf8_(WideToUtf8(message_)), code_(code) {}
