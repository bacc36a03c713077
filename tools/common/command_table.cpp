#include "common/command_table.h"

#include <algorithm>
#include <iostream>

namespace zentris {

std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

RawCommandRegistration::RawCommandRegistration(std::string name, std::string summary, RawCommandFunction run,
                                               RawHelpFunction help) {
  Commands().push_back({std::move(name), std::move(summary), [run](CLI::App& command) -> CommandRunner {
                          // Everything after the command's name is its own: no help flag
                          // of ours ("attrib -h" clears the hidden attribute), no options.
                          command.prefix_command();
                          command.set_help_flag();
                          command.allow_extras();
                          return [run, &command] { return run(command.remaining()); };
                        },
                        help});
}

CommandDefinition WithOperands(std::vector<Operand> operands, RawCommandFunction run) {
  return [operands = std::move(operands), run](CLI::App& command) -> CommandRunner {
    auto values = std::make_shared<std::vector<std::string>>(operands.size());
    for (std::size_t i = 0; i < operands.size(); ++i) {
      command.add_option(operands[i].name, (*values)[i], operands[i].description)->required()->type_name("");
    }
    return [values, run] { return run(*values); };
  };
}

CommandSet::CommandSet(CLI::App& program) {
  std::vector<const Command*> sorted;
  for (const auto& command : Commands()) sorted.push_back(&command);
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
  for (const auto* command : sorted) {
    CLI::App* sub = cli::AddCommand(program, command->name, command->summary);
    commands_.push_back({sub, command->define(*sub), command->help});
  }
}

int CommandSet::RunChosen(const Prepare& prepare) const {
  for (const auto& command : commands_) {
    if (!command.app->parsed()) continue;
    if (command.help) {
      if (auto text = command.help(command.app->remaining())) {
        std::cout << *text;
        return 0;
      }
    }
    if (prepare) {
      if (auto exit = prepare(*command.app)) return *exit;
    }
    return command.run();
  }
  return cli::kUsageExit;
}

}  // namespace zentris
