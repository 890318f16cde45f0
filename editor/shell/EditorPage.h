#pragma once

// The editor's pages; exactly one is shown at a time, the hardware strip above every one.
enum class EditorPage : int
{
    Main = 0,    // loop panel, waveform and engine scopes
    Fx = 1,      // effect chain
    Deep = 2,    // one engine in full
    Presets = 3, // preset browser
    Lfo = 4
};
