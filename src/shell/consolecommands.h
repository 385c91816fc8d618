#pragma once

#include <array>

// One quick-command button of the page "Konsola".
struct QuickCommand {
    const char *name;    // objectName of the button
    const char *caption; // not always the command: "acdprint=0" writes "adcprint=0"
    const char *command; // written with CR LF after the guard
    const char *hint;    // shown on hover; CR LF breaks the line
    int row;             // 1..8
    int column;          // 1..7; 1-3 left block, 4-7 right block
    bool confirm;        // asks before writing (the factory reset)
};

inline constexpr int kQuickCommandCount = 37;
extern const std::array<QuickCommand, kQuickCommandCount> kQuickCommands;
