// Test components that write their hooks into a shared log, so that tests can check the order in
// which the object model calls them.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "scene/GameObject.h"
#include "scene/IComponent.h"

namespace test_objects {

// The log every recording component writes to, as "<label>:<hook>".
inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// Label given to the next recording component that is constructed (AddComponent passes only the
// owner).
inline std::string& NextLabel() {
    static std::string label = "R";
    return label;
}

class Recorder : public IComponent {
public:
    explicit Recorder(GameObject* owner) : IComponent("Recorder", owner), m_Label(NextLabel()) {}
    ~Recorder() override {
        Record(":delete");
        if (m_OnDelete) m_OnDelete(*this);
    }

    void OnActive() override {
        Record(":OnActive");
        if (m_OnActive) m_OnActive(*this);
    }
    void OnInactive() override { Record(":OnInactive"); }
    void Update(float dt) override {
        (void)dt;
        Record(":Update");
        if (m_OnUpdate) m_OnUpdate(*this);
    }
    void PostLoadInit() override { Record(":PostLoadInit"); }

    // Appends "<label><hook>" to the log.
    void Record(const char* hook) const {
        Log().push_back(m_Label);
        Log().back().append(hook);
    }

    std::string m_Label;
    std::function<void(Recorder&)> m_OnActive;
    std::function<void(Recorder&)> m_OnUpdate;
    std::function<void(Recorder&)> m_OnDelete;
};

// A second recording class derived from the first, for the type tests.
class DerivedRecorder : public Recorder {
public:
    explicit DerivedRecorder(GameObject* owner) : Recorder(owner) { m_Name = "DerivedRecorder"; }
};

// Adds a recording component labelled label.
template <typename T = Recorder>
T* AddRecorder(GameObject* object, const std::string& label) {
    std::string previous = std::exchange(NextLabel(), label);
    T* r = object->AddComponent<T>();
    NextLabel().swap(previous);
    return r;
}

// Clears the log and returns what it held.
inline std::vector<std::string> TakeLog() {
    std::vector<std::string> out;
    out.swap(Log());
    return out;
}

}  // namespace test_objects
