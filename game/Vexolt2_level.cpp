// Placeholder: the level rules land here.
#include "game/Vexolt2.h"

ClassLevel::ClassLevel() : effects{}, field{}, current{}, table{}, rowtimer{}, stylustimer{}, stylushold{} {}
