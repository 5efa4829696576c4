// Placeholder until the module lands: owned by the console work.
#pragma once

class ClassKConsole {
public:
    ClassKConsole() = default;
};
