// Command-line options of corvelle-host's commands.
#include "cli/arguments.h"

namespace corvelle::cli {

// Walks the arguments once and sorts them into operands, flags and values by exact name match
// against the caller's table. It returns at the first error with what was parsed before it still
// in `parsed`, so callers test the returned text first. `parsed` is added to and not cleared, so
// it should start empty.
std::string ParseArguments(std::span<const std::string> arguments,
                           std::span<const OptionDefinition> options, ParsedArguments* parsed) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // "-" alone is an operand (a file named "-"), as is everything after "--".
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      parsed->operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      parsed->flags.insert("--help");
      continue;
    }
    const std::size_t equals = argument.find('=');
    // Without '=', `equals` is npos and the name is the entire argument. Only the first '='
    // splits: "--plugin=a=b" gives "--plugin" and "a=b".
    const std::string name = argument.substr(0, equals);
    const OptionDefinition* definition = nullptr;
    for (const OptionDefinition& option : options) {
      if (option.name == name) definition = &option;
    }
    if (definition == nullptr) return "unknown option '" + name + "'";
    if (!definition->takesValue) {
      if (equals != std::string::npos) return "option '" + name + "' takes no value";
      parsed->flags.insert(name);
      continue;
    }
    if (equals != std::string::npos) {
      parsed->values[name] = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // Takes the next argument whatever it looks like: after "--repeat --json" the value is
      // "--json", and the ++i keeps the loop from reading it as an option.
      parsed->values[name] = arguments[++i];
    } else {
      return "option '" + name + "' needs a value";
    }
  }
  return {};
}

}  // namespace corvelle::cli
