// Placeholder until the module lands: owned by the display work.
#pragma once

class ClassKDisplay {
public:
    ClassKDisplay() = default;
};
