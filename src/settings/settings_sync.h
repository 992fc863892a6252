#pragma once

// How soon a saved value must be on the disk.
enum class SettingsSync {
    Now,  // before SaveSetting returns, as far as the disk answers in time
    Soon, // in the file within a second, the newest value of that second winning, and on the
          // disk soon after: for values that the next moment overwrites anyway, such as every
          // tick of the timed change
    Replay, // the value only repeats what GetSetting gave (the stored choice replayed at
            // start, a list's pre-selection): stored soon where the file has been read, and
            // dropped where it never was, as it may be a default in place of a value that the
            // disk did not give in time
};
