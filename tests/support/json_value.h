// A strict reader of JSON text (RFC 8259) for the tests that parse what the program writes:
// objects, arrays, strings with every escape, integers, true, false and null. Whatever is not
// JSON (a control byte inside a string, a trailing comma, text after the value) is a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// `kind` tells which of the other fields holds the value; the others keep their defaults. After a
// fault a value may be partly filled.
struct JsonValue {
  enum class Kind : std::uint8_t { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  long long number = 0;
  std::string text;  // a string's characters, UTF-8
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // A missing name, or a value that is no object, gives one shared null value and inserts nothing,
  // so v["a"]["b"] can be chained. A missing member looks the same as one that is null.
  const JsonValue& operator[](const std::string& name) const {
    static const JsonValue none;
    const auto found = members.find(name);
    return found == members.end() ? none : found->second;
  }
};

namespace json_detail {

// A recursive descent reader: `at` is the next unread byte, and a method that returns false after
// fail ends the whole reading, as its callers pass the false on.
struct Reader {
  std::string_view text;
  std::size_t at = 0;
  std::string fault;

  // Returns false so that callers can report and leave in one statement. For an opening quote and
  // one letter without a closing quote, the fault names byte 2, where the text ran out.
  bool fail(const char* what) {
    if (fault.empty()) fault = std::string(what) + " at byte " + std::to_string(at);
    return false;
  }
  void skipBlanks() {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
      ++at;
    }
  }
  // Blanks are skipped even when `c` does not follow, so `at` may move although the result is
  // false.
  bool take(char c) {
    skipBlanks();
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // Compares a prefix only: in "truex" the word is taken and the x is refused by whatever reads
  // next.
  bool word(std::string_view w) {
    if (text.substr(at, w.size()) != w) return false;
    at += w.size();
    return true;
  }
  // Four hex digits reach at most 0xFFFF, which fills three bytes. For example 0xE9 becomes C3 A9
  // and 0x20AC becomes E2 82 AC.
  static void putUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  bool string(std::string& out) {
    if (!take('"')) return fail("no string");
    for (;;) {
      if (at >= text.size()) return fail("a string without its end");
      // Unsigned, so that the bytes of UTF-8 characters, 0x80 and above, do not compare as below
      // 0x20; they are copied unchanged.
      const auto c = static_cast<unsigned char>(text[at++]);
      if (c == '"') return true;
      if (c < 0x20) return fail("a control byte in a string");
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at >= text.size()) return fail("an escape without its end");
      const char e = text[at++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          if (at + 4 > text.size()) return fail("a short \\u escape");
          const std::uint32_t code = std::stoul(std::string(text.substr(at, 4)), nullptr, 16);
          at += 4;
          putUtf8(out, code);
          break;
        }
        default:
          return fail("an unknown escape");
      }
    }
  }
  // Expects a fresh `v`, since text, items and members are added to what is there, and null leaves
  // `kind` as it is.
  bool value(JsonValue& v) {
    skipBlanks();
    if (at >= text.size()) return fail("no value");
    const char c = text[at];
    if (c == '{') {
      ++at;
      v.kind = JsonValue::Kind::object;
      if (take('}')) return true;
      // The empty object is dealt with above, so a member must follow here and after each comma;
      // this is what refuses a trailing comma.
      do {
        std::string name;
        skipBlanks();
        if (!string(name)) return false;
        if (!take(':')) return fail("no : after a member's name");
        // Checked before members[name] creates the entry; otherwise a second value would be read
        // into the first.
        if (v.members.count(name) != 0) return fail("a member named twice");
        if (!value(v.members[name])) return false;
      } while (take(','));
      return take('}') || fail("no } after an object");
    }
    if (c == '[') {
      ++at;
      v.kind = JsonValue::Kind::array;
      if (take(']')) return true;
      do {
        v.items.emplace_back();
        if (!value(v.items.back())) return false;
      } while (take(','));
      return take(']') || fail("no ] after an array");
    }
    if (c == '"') {
      v.kind = JsonValue::Kind::string;
      return string(v.text);
    }
    if (word("true") || word("false")) {
      v.kind = JsonValue::Kind::boolean;
      // Both words end in e; the letter before it is u in "true" and s in "false".
      v.boolean = text[at - 1] == 'e' && text[at - 2] == 'u';
      return true;
    }
    if (word("null")) return true;
    std::size_t end = at;
    if (end < text.size() && text[end] == '-') ++end;
    const std::size_t digits = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // Reached by a lone minus and by any byte that starts no value; `at` has not moved, so the
    // fault points at its start.
    if (end == digits) return fail("no value");
    // "0" and "-0" pass, "01" does not. Of "1.5" only the 1 is read, and the rest is refused by
    // the caller.
    if (text[digits] == '0' && end - digits > 1) return fail("a number with a leading zero");
    v.kind = JsonValue::Kind::number;
    v.number = std::stoll(std::string(text.substr(at, end - at)));
    at = end;
    return true;
  }
};

}  // namespace json_detail

// The value that `text` holds whole; `fault` says what is wrong when it is no JSON.
inline JsonValue parseJson(std::string_view text, std::string& fault) {
  json_detail::Reader reader{text};
  JsonValue value;
  if (reader.value(value)) {
    reader.skipBlanks();
    if (reader.at != text.size()) reader.fail("text after the value");
  }
  // Empty after success, whatever it held before; callers look at it before they use the value.
  fault = reader.fault;
  return value;
}
