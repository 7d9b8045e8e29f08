// The command-line reader shared by the small programs of bench/ (batch_run,
// page_report, manual_run, scan_probe, tool_run): one way to read options,
// one way to name the argument at fault.
//
//   OptionReader args("tool_run");
//   args.Flag("--no-subdirs", noSubdirs);
//   args.Value("--tolerance", [&](std::string_view v) { return ParseDouble(v, tol); });
//   switch (args.Parse(argc, argv)) { case Parsed::Help: ...; case Parsed::Error: ... }
//
// A usage error prints one line "PROGRAM: ARG: reason" on stderr before the
// caller prints its usage: an unknown option, an option without its value, a
// value its reader refuses, or (through Fail) a positional argument missing.
#pragma once

#include <charconv>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velodoc::cli {

enum class Parsed { Ok, Help, Error };

// A whole number, decimal or 0x-hexadecimal, with an optional leading '-'.
inline bool ParseWhole(std::string_view text, long& value) {
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  long parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed, base);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  value = negative ? -parsed : parsed;
  return true;
}

// A whole number within [low, high].
inline bool ParseWhole(std::string_view text, long low, long high, long& value) {
  long parsed = 0;
  if (!ParseWhole(text, parsed) || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// A decimal number in the C locale, the whole text.
inline bool ParseReal(std::string_view text, double& value) {
  if (text.empty()) return false;
  double parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

class OptionReader {
 public:
  // Reads the value of an option; false refuses it, `why` (when set) says why.
  using ValueReader = std::function<bool(std::string_view value, std::string& why)>;

  explicit OptionReader(std::string program) : m_program(std::move(program)) {}

  // An option without a value.
  void Flag(std::string name, bool& set) {
    m_options.push_back({std::move(name), false, [&set](std::string_view, std::string&) {
                           set = true;
                           return true;
                         }});
  }
  void Flag(std::string name, std::function<void()> action) {
    m_options.push_back(
        {std::move(name), false, [action = std::move(action)](std::string_view, std::string&) {
           action();
           return true;
         }});
  }
  // An option followed by its value.
  void Value(std::string name, ValueReader read) {
    m_options.push_back({std::move(name), true, std::move(read)});
  }
  void Value(std::string name, std::string& text) {
    Value(std::move(name), [&text](std::string_view value, std::string&) {
      text = value;
      return true;
    });
  }
  // A whole number within [low, high].
  void Whole(std::string name, long low, long high, long& number) {
    Value(std::move(name), [low, high, &number](std::string_view value, std::string& why) {
      if (ParseWhole(value, low, high, number)) return true;
      why = "not a whole number from " + std::to_string(low) + " to " + std::to_string(high);
      return false;
    });
  }
  void Whole(std::string name, long low, long high, int& number) {
    Value(std::move(name), [low, high, &number](std::string_view value, std::string& why) {
      long parsed = 0;
      if (ParseWhole(value, low, high, parsed)) {
        number = static_cast<int>(parsed);
        return true;
      }
      why = "not a whole number from " + std::to_string(low) + " to " + std::to_string(high);
      return false;
    });
  }
  // A decimal number.
  void Real(std::string name, double& number) {
    Value(std::move(name), [&number](std::string_view value, std::string& why) {
      if (ParseReal(value, number)) return true;
      why = "not a number";
      return false;
    });
  }

  // Reads argv[1…]: options as registered, "--help"/"-h", the rest
  // positional ("-" alone and everything after "--" are positional too).
  Parsed Parse(int argc, char** argv) {
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
        m_positional.emplace_back(arg);
        continue;
      }
      if (arg == "--") {
        optionsEnd = true;
        continue;
      }
      if (arg == "--help" || arg == "-h") return Parsed::Help;
      const Option* option = Find(arg);
      if (option == nullptr) return Fail(arg, "unknown option");
      std::string_view value;
      if (option->takesValue) {
        if (i + 1 >= argc) return Fail(arg, "needs a value");
        value = argv[++i];
      }
      std::string why;
      if (!option->read(value, why)) {
        std::string shown(arg);
        if (option->takesValue) shown.append(" ").append(value);
        return Fail(shown, why.empty() ? "not accepted" : why);
      }
    }
    return Parsed::Ok;
  }

  const std::vector<std::string>& Positional() const { return m_positional; }

  // Prints "PROGRAM: ARG: reason" on stderr; returns Parsed::Error.
  Parsed Fail(std::string_view arg, std::string_view why) const {
    std::fprintf(stderr, "%s: %.*s: %.*s\n", m_program.c_str(), static_cast<int>(arg.size()), arg.data(),
                 static_cast<int>(why.size()), why.data());
    return Parsed::Error;
  }

  const std::string& Program() const { return m_program; }

 private:
  struct Option {
    std::string name;
    bool takesValue;
    ValueReader read;
  };
  const Option* Find(std::string_view name) const {
    for (const Option& option : m_options) {
      if (option.name == name) return &option;
    }
    return nullptr;
  }

  std::string m_program;
  std::vector<Option> m_options;
  std::vector<std::string> m_positional;
};

}  // namespace velodoc::cli
