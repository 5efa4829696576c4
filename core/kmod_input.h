// Placeholder until the module lands: owned by the input work.
#pragma once

class ClassKInput {
public:
    ClassKInput() = default;
};
