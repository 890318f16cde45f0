#pragma once

// The angle of the LOOP button's reel, in turns (one turn = one bar of the loop). Idle it
// rests or coasts; while a capture waits it eases onto a whole turn exactly at the next bar;
// while the loop plays it follows the host position; when the loop stops it eases to rest on
// a whole turn. A press kicks it and lets it land on a whole turn again.
struct ReelMotion
{
    enum State : int
    {
        idle = 0,
        cueing = 1,    // a capture waits for the bar
        following = 2, // the loop plays
        stopping = 3,
    };

    int state = idle;
    double position = 0.0; // turns
    double velocity = 0.0; // turns per second

    bool animating = false;
    double duration = 0.0, elapsed = 0.0; // seconds
    double start = 0.0, distance = 0.0;   // turns
    double rate = 0.0;                    // turns per second added on top of the ease
    double anchor = 0.0;                  // free-running reference while following without a host position

    // One step of dt seconds. secondsPerBar <= 0.01 counts as 2 s; target is the host position
    // in bars, or -1 when the host does not play.
    void update (double dt, double secondsPerBar, double target, bool hasLoop, bool capturePending, bool loopActive);
    // The LOOP button was pressed.
    void press();

    // The reel frame shown for the current position, 0 .. frames - 1.
    int frame (int frames) const noexcept;

    // K = 4.6 / (1 - e^-4.6): the slope of the ease at its start, so an ease over a distance d
    // in t seconds begins at K d / t turns per second.
    static double easeSlope() noexcept;
    // The ease curve (1 - e^(-4.6 t)) / (1 - e^-4.6) for t in 0..1.
    static double ease (double t) noexcept;

private:
    void followStep (double dt, double turnsPerSecond, double target);
    void startCueing (double secondsPerBar, double turnsPerSecond, double target);
    void startStopping();
    void stepAnimation (double dt);
};
