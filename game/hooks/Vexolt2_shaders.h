// The stock pixel shaders supplied with the application (colours 0x00RRGGBB).
#pragma once
#include <cstdint>

uint32_t KPShader_AND(uint32_t destination, uint32_t source, uint32_t x, uint32_t y, int32_t userData);
uint32_t KPShader_OR(uint32_t destination, uint32_t source, uint32_t x, uint32_t y, int32_t userData);
uint32_t KPShader_XOR(uint32_t destination, uint32_t source, uint32_t x, uint32_t y, int32_t userData);
// The source's channel mean in all three channels; the destination is ignored.
uint32_t KPShader_Grayscale(uint32_t destination, uint32_t source, uint32_t x, uint32_t y, int32_t userData);
