// UTF-16 to and from UTF-8, the code page of CP_ACP and CP_UTF8 here.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

std::string ToBytes(const std::u16string& wide, DWORD flags = 0, UINT code_page = CP_UTF8) {
  const int length = static_cast<int>(wide.size());
  const int needed = WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(needed), '\0');
  if (needed == 0 ||
      WideCharToMultiByte(code_page, flags, wide.data(), length, bytes.data(), needed, nullptr, nullptr) != needed) {
    return "<failed>";
  }
  return bytes;
}

std::u16string ToWide(const std::string& bytes, DWORD flags = 0) {
  const int length = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(CP_UTF8, flags, bytes.data(), length, nullptr, 0);
  std::u16string wide(static_cast<size_t>(needed), u'\0');
  if (needed == 0 || MultiByteToWideChar(CP_UTF8, flags, bytes.data(), length, wide.data(), needed) != needed) {
    return u"<failed>";
  }
  return wide;
}

struct Text {
  const char* name;
  std::u16string wide;
  std::string bytes;
};

const Text kTexts[] = {
    {"ASCII", u"path/to/file.tif", "path/to/file.tif"},
    {"Greek", u"\u03B1\u03B2\u03B3", "\xCE\xB1\xCE\xB2\xCE\xB3"},
    {"CJK", u"\u6F22\u5B57", "\xE6\xBC\xA2\xE5\xAD\x97"},
    {"emoji, a surrogate pair", u"a\U0001F600b", "a\xF0\x9F\x98\x80" "b"},
};

TEST(Nls, ConvertsBothWays) {
  for (const Text& t : kTexts) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(ToBytes(t.wide), t.bytes);
    EXPECT_EQ(ToBytes(t.wide, 0, CP_ACP), t.bytes);
    EXPECT_EQ(ToWide(t.bytes), t.wide);
    // A length of -1 takes the terminator along.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, t.wide.c_str(), -1, nullptr, 0, nullptr, nullptr),
              static_cast<int>(t.bytes.size() + 1));
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, t.bytes.c_str(), -1, nullptr, 0), static_cast<int>(t.wide.size() + 1));
  }
}

TEST(Nls, ATooSmallBufferFails) {
  char bytes[4];
  // "αβ" with its terminator needs 5 bytes.
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u03B1\u03B2", -1, bytes, sizeof bytes, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  WCHAR wide[1];
  // The surrogate pair is never split to fill the buffer.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, wide, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Nls, LoneSurrogatesBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  const Text cases[] = {
      {"high then letter", u"a\xD800z", "a" + fffd + "z"},
      {"low alone", u"\xDC00", fffd},
      {"high at the end", u"a\xDBFF", "a" + fffd},
      {"pair reversed", u"\xDC00\xD800", fffd + fffd},
  };
  for (const Text& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToBytes(c.wide), c.bytes);
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, c.wide.data(), static_cast<int>(c.wide.size()),
                                  nullptr, 0, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }
}

TEST(Nls, MalformedUtf8IsReplacedPerMaximalSubpart) {
  const std::u16string r = u"\uFFFD";
  const Text cases[] = {
      {"lone continuation", r, "\x80"},
      {"overlong two bytes", r + r, "\xC0\xAF"},
      {"overlong three bytes", r + r + r, "\xE0\x80\x80"},
      {"encoded surrogate", r + r + r, "\xED\xA0\x80"},
      {"above U+10FFFF", r + r + r + r, "\xF4\x90\x80\x80"},
      {"truncated three bytes", u"a" + r + u"b", "a\xE2\x82" "b"},
      {"truncated four bytes at the end", r, "\xF0\x9F\x98"},
      {"invalid lead bytes", r + r, "\xF5\xFF"},
  };
  for (const Text& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToWide(c.bytes), c.wide);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(), static_cast<int>(c.bytes.size()),
                                  nullptr, 0),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }
}

TEST(Nls, RefusesInvalidArguments) {
  char bytes[16];
  WCHAR wide[16] = u"abc";
  const char default_char = '?';
  struct Case {
    const char* name;
    std::function<int()> call;
    DWORD error;
  };
  const Case cases[] = {
      {"null source", [&] { return WideCharToMultiByte(CP_UTF8, 0, nullptr, -1, bytes, 16, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"length 0", [&] { return WideCharToMultiByte(CP_UTF8, 0, wide, 0, bytes, 16, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"length -2", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", -2, wide, 16); }, ERROR_INVALID_PARAMETER},
      {"size -1", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, -1); }, ERROR_INVALID_PARAMETER},
      {"null buffer with a size", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 4); },
       ERROR_INVALID_PARAMETER},
      {"same buffer",
       [&] {
         return WideCharToMultiByte(CP_UTF8, 0, wide, -1, reinterpret_cast<char*>(wide), 16, nullptr, nullptr);
       },
       ERROR_INVALID_PARAMETER},
      {"unknown code page", [&] { return WideCharToMultiByte(1252, 0, wide, -1, bytes, 16, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"default character",
       [&] { return WideCharToMultiByte(CP_ACP, 0, wide, -1, bytes, 16, &default_char, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"unknown flag", [&] { return MultiByteToWideChar(CP_UTF8, 0x1, "abc", -1, wide, 16); }, ERROR_INVALID_FLAGS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(Nls, LstrlenWCountsUnits) {
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenW(u"a\U0001F600"), 3);
}

}  // namespace
