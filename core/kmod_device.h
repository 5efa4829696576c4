// Placeholder until the module lands: owned by the device work.
#pragma once

class ClassKDevice {
public:
    ClassKDevice() = default;
};
