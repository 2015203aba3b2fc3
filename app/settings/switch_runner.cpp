/*
 * Runs a list of switch commands and reduces their results to one answer. Commands without the
 * privileged flag each get their own process; the others are gathered, quoted and joined into one
 * shell line for pkexec. A failure does not stop the commands that follow.
 */
#include "app/settings/switch_runner.h"

#include "app/platform/process_runner.h"
#include "app/shell/localized.h"
#include "util/unicode.h"

namespace ferrow::app {

namespace {

// pkexec's exit status when the user dismisses the password dialog. The shell line exits with 0 or
// 1, so a command inside it that ends with 126 is not mistaken for this.
constexpr int kPkexecDismissed = 126;

// The tool's own message: standard error as UTF-8, trimmed; bytes that are
// not UTF-8 count as no message at all.
QString toolMessage(const QByteArray& error_output) {
  const std::string_view bytes(error_output.constData(), static_cast<size_t>(error_output.size()));
  if (!unicode::is_valid_utf8(bytes)) return {};
  return QString::fromUtf8(error_output).trimmed();
}

QString failureText(const ProcessResult& result) {
  const QString message = toolMessage(result.output);
  return message.isEmpty() ? localized("The command failed.") : message;
}

}  // namespace

SwitchRunner::SwitchRunner(ProcessRunner& runner) : SwitchRunner(runner, Tools{}) {}

SwitchRunner::SwitchRunner(ProcessRunner& runner, Tools tools) : runner_(runner), tools_(std::move(tools)) {}

QString SwitchRunner::shellQuote(const QString& word) {
  QString quoted = word;
  // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'. An
  // empty word becomes '' and still counts as an argument.
  quoted.replace("'", "'\\''");
  return "'" + quoted + "'";
}

QString SwitchRunner::privilegedLine(const std::vector<SwitchCommand>& commands) {
  // Without `rc` the shell would return the last command's status alone. If the first of two fails
  // and the second succeeds, rc stays 1 and the line exits with 1.
  QString line = "rc=0;";
  for (const auto& command : commands) {
    line += ' ' + shellQuote(command.program);
    for (const auto& argument : command.arguments) line += ' ' + shellQuote(argument);
    line += " || rc=1;";
  }
  return line + " exit $rc";
}

std::optional<QString> SwitchRunner::run(const std::vector<SwitchCommand>& commands) {
  std::optional<QString> first_failure;
  std::vector<SwitchCommand> privileged;
  for (const auto& command : commands) {
    if (command.privileged) {
      privileged.push_back(command);
      continue;
    }
    auto failure = runAsUser(command);
    // Success is an empty optional, so it leaves the slot open for a later failure; once filled,
    // the slot is not replaced.
    if (!first_failure) first_failure = std::move(failure);
  }
  if (!privileged.empty()) {
    auto failure = runPrivileged(privileged);
    if (!first_failure) first_failure = std::move(failure);
  }
  return first_failure;
}

std::optional<QString> SwitchRunner::runAsUser(const SwitchCommand& command) {
  const auto result = runner_.run({.program = command.program, .arguments = command.arguments});
  if (!result.started) return localized("The command failed.");
  if (result.succeeded()) return std::nullopt;
  return failureText(result);
}

std::optional<QString> SwitchRunner::runPrivileged(const std::vector<SwitchCommand>& commands) {
  const auto result =
      runner_.run({.program = tools_.pkexec, .arguments = {tools_.shell, "-c", privilegedLine(commands)}});
  if (!result.started) return localized("Could not create the authorisation request.");
  if (result.succeeded()) return std::nullopt;
  // The exit code means something only if the process ended by itself, so a crash is ruled out
  // first.
  if (!result.crashed && result.exitCode == kPkexecDismissed) return localized("Cancelled.");
  return failureText(result);
}

}  // namespace ferrow::app
