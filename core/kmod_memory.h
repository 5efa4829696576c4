// Placeholder until the module lands: owned by the memory work.
#pragma once

class ClassKMemory {
public:
    ClassKMemory() = default;
};
