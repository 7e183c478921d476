// Which lines of a batch file can run, followed from its first line as
// COMMAND.COM runs it, with CONFIG known (the value a menu choice gives it)
// or not: GOTO LABEL, GOTO %CONFIG% and IF [NOT] "%CONFIG%"=="X" are
// decided where the value is known; every other IF may go either way, and
// a GOTO whose target is not known may reach every label. Pure.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct BatchFlow {
    std::vector<bool> reached;    // each line may be read
    std::vector<bool> acts;       // ... and its command may run (an IF's condition can hold)
    // The value %CONFIG% has wherever a line is reached, when it is one value.
    std::vector<std::optional<std::string>> config;
    std::vector<size_t> missingLabels;   // lines whose GOTO names no label of the file
    std::vector<size_t> unknownJumps;    // lines whose GOTO's target is not known
};

// config: CONFIG's value at the start (std::nullopt: not known).
BatchFlow FollowBatch(const std::vector<std::string>& lines, const std::optional<std::string>& config);

// The lines of `lines` that can run with CONFIG = value, in their order: the
// unreached ones and IF lines whose condition never holds left out, every
// line after a GOTO whose target is not known kept.
std::vector<std::string> LinesThatRun(const std::vector<std::string>& lines, const std::string& value);

// `text` with %CONFIG% (any letter case) replaced by `value`.
std::string PutConfig(std::string text, const std::string& value);

// The value of an unconditional "SET CONFIG=VALUE" first line, or nothing.
std::optional<std::string> FirstLineConfig(const std::vector<std::string>& lines);
