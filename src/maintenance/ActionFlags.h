#pragma once
// Requests raised by buttons and remote commands and consumed by the main cycle.
// A flag set twice before its consumer runs counts once.

namespace kelvix::maintenance {

struct ActionFlags {
    bool button_ReadConfig_Clicked = false;
    bool button_WriteConfig_Clicked = false;
    bool button_Reset = false;
    bool button_Bootloader = false;
    bool button_ReadParameter = false;
    bool button_SetAsFloatParameter = false;
    bool button_SetAsintParameter = false;
    bool button_SendReset = false;
    bool button_ReadLimit = false;
    bool button_zopar_File_String = false;
    bool button_ATune_Start = false;
    bool button_ATune_Stop = false;
    bool button_ATune_CopyValues = false;
    bool button_LUT1_Start = false;
    bool button_LUT1_Cancel = false;
    bool button_LUT2_Start = false;
    bool button_LUT2_Cancel = false;
    bool button_LUT_Download = false;
    bool button_SetAddressAction = false;
    bool button_FastChart_GetData = false;
    bool button_AdsSelfTest1_Start = false;
    bool button_AdsSelfTest2_Start = false;
    bool button_SinkFilterReset_Start = false;

    // Tests and clears a flag: true when the consumer has work to do.
    static bool take(bool& flag)
    {
        const bool was = flag;
        flag = false;
        return was;
    }
};

}  // namespace kelvix::maintenance
