// Placeholder until the module lands: owned by the framework work.
#pragma once

class ClassKVTimer {
public:
    ClassKVTimer() = default;
};
