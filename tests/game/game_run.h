// Runs of the game for tests: the real vexolt2 program headless in a fresh
// working folder (its packs linked in as res/), driven by a button script on
// the simulated clock, or the game's ClassMain inside the test process.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class ClassMain;

struct GameRunOptions {
    std::string script;               // ZZEMU_SCRIPT: "<frame> tap start; ..."
    std::string shots;                // ZZEMU_SHOTS: "10,60,last"
    int64_t end = -1;                 // ZZEMU_END, -1 for none (the game quits itself)
    bool wav = false;                 // write the sound output to sound.wav
    std::vector<uint8_t> config;      // Vexolt2.cfg to start with (none when empty)
    std::map<std::string, std::string> env;  // further variables
    bool linkres = true;              // res/ in the working folder
    int timeoutseconds = 240;
};

class GameRun {
public:
    GameRun();
    ~GameRun();  // removes the working folder unless ZZ_KEEP_RUNS is set
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    // Runs the program once in this run's folder; the exit code (-1 when it
    // could not start, 128 + signal when it died).
    int Run(const GameRunOptions& options);

    const std::string& Dir() const { return dir_; }
    std::string File(const std::string& name) const { return dir_ + "/" + name; }
    std::vector<uint8_t> Config() const;      // Vexolt2.cfg, empty when missing
    std::string Shot(uint32_t frame) const;   // path of frame-NNNNNN.png
    std::string Stderr() const;               // what the program wrote there
    std::string Wav() const { return File("sound.wav"); }

private:
    std::string dir_;
};

// Reads a whole file (empty when missing).
std::vector<uint8_t> GameReadFile(const std::string& path);

// Compares a screenshot with the stored picture tests/data/game/<name>.
// With ZZ_UPDATE_SHOTS=1 the stored picture is replaced instead.  Returns
// an empty string when equal, else what differs.
std::string GameCompareShot(const std::string& shot, const std::string& name);

// tests/game/score_server.py, the stand-in highscore server, on a free
// loopback port with one scenario; stopped by the destructor.
class ScoreServer {
public:
    explicit ScoreServer(const std::string& scenario);
    ~ScoreServer();
    ScoreServer(const ScoreServer&) = delete;
    ScoreServer& operator=(const ScoreServer&) = delete;
    int Port() const { return port_; }
    // Every request received so far, as bytes.
    std::vector<std::string> Requests() const;

private:
    std::string dir_;
    std::string log_;
    int pid_ = -1;
    int port_ = 0;
};

// The fields of a URL-encoded form body, decoded, in order.
std::vector<std::pair<std::string, std::string>> GameFormFields(const std::string& body);

// ClassMain inside the test process on a fresh stand-in, headless: `setup`
// runs on the new object before start-up, `onframe` after each of its frames
// (with the frame number); the exit code of kcMain.
int GameRunInProcess(const std::string& workdir, const std::string& script, int64_t end,
                     const std::function<void(ClassMain&)>& setup,
                     const std::function<void(ClassMain&, uint32_t frame)>& onframe);
