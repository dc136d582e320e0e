#pragma once
// Requests raised by buttons and remote commands and consumed by the main cycle.
// A flag set twice before its consumer runs counts once.

namespace kelvix::app {

struct ActionFlags {
    bool gbButton_ReadConfig_Clicked = false;
    bool gbButton_WriteConfig_Clicked = false;
    bool gbButton_Reset = false;
    bool gbButton_Bootloader = false;
    bool gbButton_ReadParameter = false;
    bool gbButton_SetAsFloatParameter = false;
    bool gbButton_SetAsintParameter = false;
    bool gbButton_SendReset = false;
    bool gbButton_ReadLimit = false;
    bool bgButton_zopar_File_String = false;
    bool gbButton_ATune_Start = false;
    bool gbButton_ATune_Stop = false;
    bool gbButton_ATune_CopyValues = false;
    bool gbButton_LUT1_Start = false;
    bool gbButton_LUT1_Cancel = false;
    bool gbButton_LUT2_Start = false;
    bool gbButton_LUT2_Cancel = false;
    bool gbButton_LUT_Download = false;
    bool gbButton_SetAddressAction = false;
    bool bgButton_FastChart_GetData = false;
    bool gbButton_AdsSelfTest1_Start = false;
    bool gbButton_AdsSelfTest2_Start = false;
    bool gbButton_SinkFilterReset_Start = false;

    // Tests and clears a flag: true when the consumer has work to do.
    static bool take(bool& flag) {
        const bool was = flag;
        flag = false;
        return was;
    }
};

}  // namespace kelvix::app
