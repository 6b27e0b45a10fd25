// Base of every engine system singleton: holds its one process-wide instance pointer. The
// Application creates each system on the heap, stores it here, and deletes it at shutdown.
#pragma once

#include <typeinfo>

// Told when a system instance is published and when a system is destroyed; tests install one to
// check the start-up and shutdown order. Null (the default) costs one comparison.
using SystemLifecycleObserver = void (*)(const std::type_info& system, bool created);

inline SystemLifecycleObserver& SystemObserver() {
    static SystemLifecycleObserver observer = nullptr;
    return observer;
}

template <typename T>
class ISystem {
public:
    virtual ~ISystem() {
        if (SystemObserver()) SystemObserver()(typeid(T), false);
    }

    static T* Instance() { return s_Instance; }
    static void SetInstance(T* instance) {
        const bool published = instance && instance != s_Instance;
        s_Instance = instance;
        if (published && SystemObserver()) SystemObserver()(typeid(T), true);
    }

protected:
    ISystem() = default;

private:
    static inline T* s_Instance = nullptr;
};
