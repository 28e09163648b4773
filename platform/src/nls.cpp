// UTF-16 to and from the byte code pages. CP_ACP is UTF-8 here, so both code pages convert alike.
#include "posixwin/nls.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

int Failure(DWORD error) {
  SetLastError(error);
  return 0;
}

// The error that refuses the arguments, or ERROR_SUCCESS.
DWORD ArgumentError(UINT code_page, DWORD flags, DWORD allowed_flags, const void* source, int source_length,
                    const void* out, int out_size) {
  if (code_page != CP_ACP && code_page != CP_UTF8) return ERROR_INVALID_PARAMETER;
  if ((flags & ~allowed_flags) != 0) return ERROR_INVALID_FLAGS;
  if (source == nullptr || source_length == 0 || source_length < -1 || out_size < 0 ||
      (out_size > 0 && (out == nullptr || out == source))) {
    return ERROR_INVALID_PARAMETER;
  }
  return ERROR_SUCCESS;
}

// Collects whole characters: counts them when there is no buffer, else writes while they fit.
template <typename Unit>
class Output {
 public:
  Output(Unit* out, int capacity) : out_(capacity > 0 ? out : nullptr), capacity_(capacity) {}

  // False when a buffer was given and the character does not fit in it.
  bool Put(const Unit* units, int count) {
    if (out_ != nullptr) {
      if (capacity_ - written_ < count) return false;
      std::memcpy(out_ + written_, units, sizeof(Unit) * static_cast<size_t>(count));
    }
    written_ += count;
    return true;
  }

  // The count to return, or 0 with the error set when it cannot be told as an int.
  int Result() const {
    return written_ > INT_MAX ? Failure(ERROR_INSUFFICIENT_BUFFER) : static_cast<int>(written_);
  }

 private:
  Unit* out_;
  int64_t capacity_;
  int64_t written_ = 0;
};

int EncodeUtf8(char32_t c, char (&units)[4]) {
  if (c < 0x80) {
    units[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    units[0] = static_cast<char>(0xC0 | (c >> 6));
    units[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    units[0] = static_cast<char>(0xE0 | (c >> 12));
    units[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    units[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  units[0] = static_cast<char>(0xF0 | (c >> 18));
  units[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  units[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  units[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

int EncodeUtf16(char32_t c, WCHAR (&units)[2]) {
  if (c < 0x10000) {
    units[0] = static_cast<WCHAR>(c);
    return 1;
  }
  units[0] = static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10));
  units[1] = static_cast<WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF));
  return 2;
}

// Decodes the well-formed sequence at bytes[*at], advancing past it. When the bytes there are
// malformed, advances past their maximal subpart (the longest prefix of a well-formed sequence,
// at least one byte) and returns false.
bool DecodeUtf8(const unsigned char* bytes, int64_t length, int64_t* at, char32_t* c) {
  const unsigned char lead = bytes[(*at)++];
  if (lead < 0x80) {
    *c = lead;
    return true;
  }
  int trail;
  unsigned char low = 0x80, high = 0xBF;  // the range of the first trail byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return false;
  }
  char32_t value = lead & (0x7F >> (trail + 1));
  for (int k = 0; k < trail; ++k) {
    if (*at >= length || bytes[*at] < low || bytes[*at] > high) return false;
    value = (value << 6) | (bytes[(*at)++] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  *c = value;
  return true;
}

}  // namespace

extern "C" int WINAPI WideCharToMultiByte(UINT code_page, DWORD flags, LPCWCH wide, int wide_length, LPSTR out,
                                          int out_size, LPCCH default_char, LPBOOL used_default) {
  if (const DWORD error = ArgumentError(code_page, flags, WC_ERR_INVALID_CHARS, wide, wide_length, out, out_size)) {
    return Failure(error);
  }
  // UTF-8 represents every character, so there is no default character to use.
  if (default_char != nullptr || used_default != nullptr) return Failure(ERROR_INVALID_PARAMETER);
  const int64_t length = wide_length == -1 ? static_cast<int64_t>(wcslen(wide)) + 1 : wide_length;
  Output<char> output(out, out_size);
  for (int64_t i = 0; i < length;) {
    char32_t c = wide[i++];
    if (IsHighSurrogate(c) && i < length && IsLowSurrogate(wide[i])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i++] - 0xDC00);
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      if ((flags & WC_ERR_INVALID_CHARS) != 0) return Failure(ERROR_NO_UNICODE_TRANSLATION);
      c = kReplacement;
    }
    char units[4];
    if (!output.Put(units, EncodeUtf8(c, units))) return Failure(ERROR_INSUFFICIENT_BUFFER);
  }
  return output.Result();
}

extern "C" int WINAPI MultiByteToWideChar(UINT code_page, DWORD flags, LPCCH bytes, int byte_length, LPWSTR out,
                                          int out_size) {
  if (const DWORD error = ArgumentError(code_page, flags, MB_ERR_INVALID_CHARS, bytes, byte_length, out, out_size)) {
    return Failure(error);
  }
  const int64_t length = byte_length == -1 ? static_cast<int64_t>(std::strlen(bytes)) + 1 : byte_length;
  const auto* source = reinterpret_cast<const unsigned char*>(bytes);
  Output<WCHAR> output(out, out_size);
  for (int64_t i = 0; i < length;) {
    char32_t c;
    if (!DecodeUtf8(source, length, &i, &c)) {
      if ((flags & MB_ERR_INVALID_CHARS) != 0) return Failure(ERROR_NO_UNICODE_TRANSLATION);
      c = kReplacement;
    }
    WCHAR units[2];
    if (!output.Put(units, EncodeUtf16(c, units))) return Failure(ERROR_INSUFFICIENT_BUFFER);
  }
  return output.Result();
}

extern "C" int WINAPI lstrlenW(LPCWSTR s) { return s == nullptr ? 0 : static_cast<int>(wcslen(s)); }
