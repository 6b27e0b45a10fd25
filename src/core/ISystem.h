// Base of every engine system singleton: holds its one process-wide instance pointer. The
// Application creates each system on the heap, stores it here, and deletes it at shutdown.
#pragma once

template <typename T>
class ISystem {
public:
    virtual ~ISystem() = default;

    static T* Instance() { return s_Instance; }
    static void SetInstance(T* instance) { s_Instance = instance; }

protected:
    ISystem() = default;

private:
    static inline T* s_Instance = nullptr;
};
