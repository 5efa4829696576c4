// Placeholder until the module lands: owned by the sound work.
#pragma once

class ClassKSound {
public:
    ClassKSound() = default;
};
