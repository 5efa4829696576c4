// Placeholder until the module lands: owned by the math work.
#pragma once

class ClassKMath {
public:
    ClassKMath() = default;
};
