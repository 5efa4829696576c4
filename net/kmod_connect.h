// Placeholder until the module lands: owned by the network work.
#pragma once

class ClassKConnect {
public:
    ClassKConnect() = default;
};
