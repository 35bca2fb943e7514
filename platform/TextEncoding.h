#pragma once
// Text in the settings store is 8-bit Windows-1252, the bytes the original platform's ANSI registry
// functions hold, so stored values stay byte-identical with it. Wherever text crosses into Unicode it
// is converted at that boundary, once: registry files of version 5.00, the terminal (arguments and
// output of `norvo`), the sheet's widgets (admin/DataExchange), file-system paths. A character that
// Windows-1252 cannot hold is refused, naming it; nothing is stored half converted.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

/// Where a text could not be turned into stored text.
struct UnstorableText {
    /// Stands for input that is no valid text in its encoding at all.
    static constexpr char32_t kInvalid = 0xFFFFFFFF;
    /// Byte offset and length of the offending sequence in the input.
    std::size_t offset = 0;
    std::size_t length = 0;
    /// The character Windows-1252 cannot hold, or kInvalid.
    char32_t character = kInvalid;
};

/// Stored text as UTF-8. Never fails: the five byte values Windows-1252 leaves unassigned become the
/// control characters of the same number, as the platform's own conversion does.
std::string Utf8FromWindows1252(std::string_view stored);

/// UTF-8 as stored text; false (and `stored` untouched) when a character has no Windows-1252 byte or
/// the input is not valid UTF-8.
bool Windows1252FromUtf8(std::string_view utf8, std::string* stored, UnstorableText* fault = nullptr);

/// UTF-16 bytes (little-endian unless `bigEndian`) as UTF-8, zero characters included. False on an
/// odd length or an unpaired surrogate, with the byte offset of the fault.
bool Utf8FromUtf16(std::string_view bytes, bool bigEndian, std::string* utf8, std::size_t* badOffset = nullptr);

/// A character as a message names it: "'Ω' (U+03A9)", or only "U+0085" for a character that would
/// not show safely (controls, invisible format characters, combining marks).
std::string CharacterName(char32_t c);

/// A one-line reason for a refused text, in UTF-8. `encoding` names the input's encoding for the
/// invalid case ("UTF-8"). With `withCharacter` false the character is named by its number only,
/// so that the reason itself can be stored text (the sheet's messages are).
std::string UnstorableReason(const UnstorableText& fault, std::string_view encoding, bool withCharacter = true);

// The terminal: the locale's character set (UTF-8 when the locale names plain ASCII, as the "C"
// locale does, since a terminal that shows only ASCII shows UTF-8's ASCII alike).

/// The character set `norvo` reads its arguments in and writes its output in.
const std::string& TerminalEncoding();

/// A command-line argument as stored text; false with a reason (in the terminal's encoding).
bool Windows1252FromTerminal(std::string_view argument, std::string* stored, std::string* problem);

/// Stored text for the terminal; a character the terminal cannot show is written '?'.
std::string TerminalFromWindows1252(std::string_view stored);

/// A message composed in UTF-8 for the terminal; '?' for what it cannot show.
std::string TerminalFromUtf8(std::string_view utf8);

/// A directory or file path taken from the store, as the file system names it (UTF-8).
std::string FileSystemPathFromWindows1252(std::string_view stored);

namespace detail {
/// Appends the UTF-8 bytes of `c`.
void AppendUtf8(char32_t c, std::string* out);
/// Whether `text` is ASCII only, which reads the same in every character set here.
bool IsAscii(std::string_view text);
/// A command-line argument as UTF-8; false when it is no valid text in the terminal's encoding.
/// Each backend reads the terminal its own way; Windows1252FromTerminal is shared.
bool Utf8FromTerminal(std::string_view argument, std::string* utf8);
} // namespace detail

} // namespace platform
