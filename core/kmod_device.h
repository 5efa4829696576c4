// Device information: battery, clock, local time offset, fixed device texts
// and the serial number stored in the I2C EEPROM.
#pragma once

#include <cstdint>

class ClassKDevice {
public:
    ClassKDevice();

    static void GetBatteryInfo(unsigned char& level, unsigned char& status);
    static unsigned char GetBatteryLevel();
    static unsigned char GetBatteryStatus();
    static void CurrentTime(unsigned char& hour, unsigned char& minute, unsigned char& second, bool local);
    static void CurrentDate(uint32_t& year, unsigned char& month, unsigned char& day, bool local);
    static uint32_t TimestampNow(bool local);
    static int32_t LocalTimeOffset();  // seconds to add to UTC for local time
    static int32_t GetModelID();
    static void GetModelName(char* out);
    static void GetModelName(unsigned short* out);
    static void GetOSName(char* out);
    static void GetOSName(unsigned short* out);
    static void GetOwnerName(char* out);
    static void GetOwnerName(unsigned short* out);
    static void GetIMEI(char* out, bool);
    static void GetIMEI(unsigned short* out, bool);
    char* GetSerialNumber(char* out);  // out holds 256 bytes
    unsigned short* GetSerialNumber(unsigned short* out);

private:
    char serial[256];
    unsigned char serialread;
};

// Battery level (0..255) and status (4 running, 5 full) of a raw reading.
void ClassKDevice_BatteryFromRaw(uint16_t raw, unsigned char& level, unsigned char& status);
// Reads 24 bytes of the EEPROM through the I2C controller registers; buffer
// holds 25 (each byte is followed by a terminator).  True when all arrived.
bool ClassKDevice_FetchSerial(volatile void* registers, unsigned char* buffer);
bool ClassKDevice_WaitOnI2CInterrupt(volatile void* registers);
