// Placeholder until the module lands: owned by the ini work.
#pragma once

class ClassKIni {
public:
    ClassKIni() = default;
};
