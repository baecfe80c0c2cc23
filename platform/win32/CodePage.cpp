// SPDX-License-Identifier: MIT
#include "platform/win32/CodePage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/win32/EnvironmentLocale.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/LastError.h"

namespace {

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr char16_t kReplacement = u'\uFFFD';

constexpr const char* kAscii = "ANSI_X3.4-1968";

std::string CharsetOfLocale(const std::string& name) {
  // A locale that is not installed leaves a program in the C locale, so it gets ASCII too.
  locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return kAscii;
  std::string charset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  // An empty name would make iconv take the process locale's character set, whatever it is.
  return charset.empty() ? kAscii : charset;
}

// iconv's loop, the one every conversion here runs: `length` bytes of input into `out`, which
// starts at `guess` units and grows as iconv asks. Where iconv stops at input it cannot
// convert, `stuck(errno, rest of the input, out)` appends what stands for it and returns how
// many bytes it covers, or returns 0 to end the conversion there. Returns how many bytes of
// input were left unconverted.
template <typename String, typename Stuck>
std::size_t Convert(iconv_t descriptor, const char* input, std::size_t length, std::size_t guess,
                    String& out, Stuck stuck) {
  using Unit = typename String::value_type;
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  out.resize(std::max<std::size_t>(guess, 8));
  char* in = const_cast<char*>(input);
  std::size_t inLeft = length;
  std::size_t produced = 0;
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(out.data() + produced);
    std::size_t outLeft = (out.size() - produced) * sizeof(Unit);
    const std::size_t rc = iconv(descriptor, &in, &inLeft, &outPtr, &outLeft);
    produced = out.size() - outLeft / sizeof(Unit);
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    const int error = errno;
    out.resize(produced);
    const std::size_t skip = stuck(error, std::string_view(in, inLeft), out);
    produced = out.size();
    if (skip == 0) break;
    in += skip;
    inLeft -= skip;
    out.resize(std::max<std::size_t>(produced * 2, 8));
  }
  out.resize(produced);
  return inLeft;
}

class Converter {
 public:
  explicit Converter(std::string charset) : charset_(std::move(charset)) {
    toWide_ = iconv_open(kUtf16, charset_.c_str());
    fromWide_ = iconv_open(charset_.c_str(), kUtf16);
    asciiCompatible_ = Usable() && CheckAsciiCompatible();
  }
  ~Converter() {
    if (toWide_ != kInvalid) iconv_close(toWide_);
    if (fromWide_ != kInvalid) iconv_close(fromWide_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Usable() const { return toWide_ != kInvalid && fromWide_ != kInvalid; }
  const std::string& Charset() const { return charset_; }

  std::u16string Widen(const char* input, std::size_t length) {
    std::u16string out;
    if (asciiCompatible_ && IsAscii(input, length)) {
      out.assign(input, input + length);
      return out;
    }
    // Invalid or truncated input: marked, and the conversion goes on with the next byte.
    Convert(toWide_, input, length, length + 4, out, [](int, std::string_view, std::u16string& to) {
      to.push_back(kReplacement);
      return std::size_t{1};
    });
    return out;
  }

  // How many of the first `length` bytes make whole characters: iconv converts every
  // character it has all the bytes of and stops at one the input ends inside.
  std::size_t WholeCharacters(const char* input, std::size_t length) {
    if (asciiCompatible_ && IsAscii(input, length)) return length;
    std::u16string scratch;
    const std::size_t left =
        Convert(toWide_, input, length, length, scratch,
                [](int error, std::string_view, std::u16string&) -> std::size_t {
                  return error == EILSEQ ? 1 : 0;
                });
    return length - left;
  }

  std::string Narrow(const char16_t* input, std::size_t length, char defaultChar,
                     bool& usedDefault) {
    std::string out;
    if (asciiCompatible_ && IsAscii(input, length)) {
      out.assign(input, input + length);
      return out;
    }
    // No mapping, or a lone surrogate: one default character stands for the whole
    // character, so a surrogate pair is skipped as one.
    Convert(fromWide_, reinterpret_cast<const char*>(input), length * sizeof(char16_t),
            length * 4 + 8, out, [&](int, std::string_view rest, std::string& to) {
              std::size_t skip = sizeof(char16_t);
              char16_t unit;
              std::memcpy(&unit, rest.data(), sizeof unit);
              if (unit >= 0xD800 && unit <= 0xDBFF && rest.size() >= 2 * sizeof(char16_t)) {
                char16_t next;
                std::memcpy(&next, rest.data() + sizeof unit, sizeof next);
                if (next >= 0xDC00 && next <= 0xDFFF) skip = 2 * sizeof(char16_t);
              }
              to.push_back(defaultChar);
              usedDefault = true;
              return skip;
            });
    return out;
  }

 private:
  static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

  template <typename Char>
  static bool IsAscii(const Char* input, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      if (static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(input[i])) >= 0x80)
        return false;
    }
    return true;
  }

  // Every locale character set on Linux is a superset of ASCII, but a fast path that
  // silently assumed it would corrupt text on one that is not; so it is checked once.
  bool CheckAsciiCompatible() {
    char ascii[128];
    for (int i = 0; i < 128; ++i) ascii[i] = static_cast<char>(i);
    asciiCompatible_ = false;
    const std::u16string wide = Widen(ascii, sizeof ascii);
    if (wide.size() != 128) return false;
    for (int i = 0; i < 128; ++i) {
      if (wide[static_cast<std::size_t>(i)] != static_cast<char16_t>(i)) return false;
    }
    return true;
  }

  std::string charset_;
  iconv_t toWide_;
  iconv_t fromWide_;
  bool asciiCompatible_ = false;
};

// Opening iconv descriptors costs far more than converting a five-byte piece, so they are
// kept per thread and per code page, and opened again only when the environment's locale
// changes.
Converter* ConverterFor(UINT codePage) {
  if (codePage == CP_UTF8) {
    thread_local Converter utf8("UTF-8");
    return utf8.Usable() ? &utf8 : nullptr;
  }
  if (codePage != CP_ACP) return nullptr;
  thread_local std::string cachedLocale;
  thread_local std::unique_ptr<Converter> ansi;
  std::string locale = EnvironmentLocaleName(LC_CTYPE);
  if (!ansi || locale != cachedLocale) {
    ansi = std::make_unique<Converter>(CharsetOfLocale(locale));
    // A locale can name a character set iconv has no converter for (glibc builds locales
    // in ISO_646.IRV or BS_VIEWDATA that its iconv cannot open): such a locale gets what a
    // locale that is not installed gets, so its text is ASCII and not lost.
    if (!ansi->Usable()) ansi = std::make_unique<Converter>(kAscii);
    cachedLocale = std::move(locale);
  }
  return ansi->Usable() ? ansi.get() : nullptr;
}

template <typename Char>
bool ResolveLength(const Char* input, int& length) {
  if (input == nullptr || length < -1) return false;
  if (length == -1) {
    std::size_t n = 0;
    while (input[n] != Char{}) ++n;
    length = static_cast<int>(n + 1);
  }
  return true;
}

template <typename Char, typename String>
int CopyOut(const String& converted, Char* output, int outputSize) {
  // A count that an int cannot hold cannot be returned, so no buffer can be big enough.
  if (converted.size() > static_cast<std::size_t>(INT_MAX)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const auto needed = static_cast<int>(converted.size());
  if (outputSize == 0) return needed;
  if (needed > outputSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(output, converted.data(), converted.size() * sizeof(Char));
  return needed;
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, const char* lpMultiByteStr, int cbMultiByte,
                        char16_t* lpWideCharStr, int cchWideChar) {
  Converter* converter = ConverterFor(CodePage);
  if (converter == nullptr || dwFlags != 0 || !ResolveLength(lpMultiByteStr, cbMultiByte) ||
      cbMultiByte == 0 || cchWideChar < 0 || (cchWideChar > 0 && lpWideCharStr == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    return CopyOut(converter->Widen(lpMultiByteStr, static_cast<std::size_t>(cbMultiByte)),
                   lpWideCharStr, cchWideChar);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, const char16_t* lpWideCharStr,
                        int cchWideChar, char* lpMultiByteStr, int cbMultiByte,
                        const char* lpDefaultChar, BOOL* lpUsedDefaultChar) {
  Converter* converter = ConverterFor(CodePage);
  if (converter == nullptr || dwFlags != 0 || !ResolveLength(lpWideCharStr, cchWideChar) ||
      cchWideChar == 0 || cbMultiByte < 0 || (cbMultiByte > 0 && lpMultiByteStr == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    bool usedDefault = false;
    const char defaultChar = lpDefaultChar != nullptr ? *lpDefaultChar : '?';
    const std::string converted = converter->Narrow(
        lpWideCharStr, static_cast<std::size_t>(cchWideChar), defaultChar, usedDefault);
    if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = usedDefault;
    return CopyOut(converted, lpMultiByteStr, cbMultiByte);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

namespace {

// The two calls a whole conversion takes, the first for the size and the second into a string
// of that size; `Out` left empty on failure, with the last error set.
template <typename From, typename To, typename Call>
bool ConvertWhole(std::basic_string_view<From> Text, std::basic_string<To>& Out, Call call) {
  Out.clear();
  if (Text.empty()) return true;
  if (Text.size() > static_cast<std::size_t>(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const int length = static_cast<int>(Text.size());
  const int needed = call(Text.data(), length, nullptr, 0);
  if (needed == 0) return false;
  Out.resize(static_cast<std::size_t>(needed));
  if (call(Text.data(), length, Out.data(), needed) == 0) {
    Out.clear();
    return false;
  }
  return true;
}

}  // namespace

bool AnsiToWide(std::string_view Text, std::u16string& Wide) {
  return ConvertWhole(Text, Wide, [](const char* in, int length, char16_t* out, int size) {
    return MultiByteToWideChar(CP_ACP, 0, in, length, out, size);
  });
}

bool WideToAnsi(std::u16string_view Text, std::string& Ansi) {
  return ConvertWhole(Text, Ansi, [](const char16_t* in, int length, char* out, int size) {
    return WideCharToMultiByte(CP_ACP, 0, in, length, out, size, nullptr, nullptr);
  });
}

std::size_t AnsiCharacterBoundary(std::string_view Text, std::size_t Most) {
  if (Text.size() <= Most) return Text.size();
  const std::size_t length = Most;
  Converter* converter = ConverterFor(CP_ACP);
  return converter != nullptr ? converter->WholeCharacters(Text.data(), length) : length;
}

char32_t AnsiLastCharacter(std::string_view Text) {
  Converter* converter = ConverterFor(CP_ACP);
  if (Text.empty()) return 0;
  if (converter == nullptr) return kReplacement;
  const std::u16string wide = converter->Widen(Text.data(), Text.size());
  if (wide.empty()) return kReplacement;
  const char16_t last = wide.back();
  if (last >= 0xDC00 && last <= 0xDFFF && wide.size() >= 2) {
    const char16_t lead = wide[wide.size() - 2];
    if (lead >= 0xD800 && lead <= 0xDBFF) {
      return 0x10000 + ((char32_t{lead} - 0xD800) << 10) + (char32_t{last} - 0xDC00);
    }
  }
  return last;
}

const char* AnsiCodePageName() {
  Converter* converter = ConverterFor(CP_ACP);
  return converter != nullptr ? converter->Charset().c_str() : kAscii;
}
