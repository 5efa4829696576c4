// Placeholder until the module lands: owned by the file work.
#pragma once

class ClassKFile {
public:
    ClassKFile() = default;
};
