// Placeholder until the module lands: owned by the strings work.
#pragma once

class ClassKStd {
public:
    ClassKStd() = default;
};
