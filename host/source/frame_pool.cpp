#include "host/source/frame_pool.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "plugin/remote/picture_buffer.h"
#include "plugin/remote/shared_frame_buffer.h"

namespace host {

namespace {

using plugin::remote::PictureBuffer;

struct Slot {
    PictureBuffer buffer;
    bool held = false;
    bool bound = false;  // to the element attached now
};

}  // namespace

struct FramePool::State {
    std::mutex mutex;
    std::vector<std::shared_ptr<Slot>> slots;  // made and not let go, held or idle
    // Let go of here while the server may still hold them: mapped until Take has told it.
    std::vector<std::shared_ptr<Slot>> retiring;
    ISharedFrameBuffer* shared = nullptr;
    bool closed = false;

    // The holder's last reference is gone; on its thread.
    void Return(const std::shared_ptr<Slot>& slot) {
        std::lock_guard lock(mutex);
        slot->held = false;
        const auto idle = std::count_if(slots.begin(), slots.end(), [](const auto& s) { return !s->held; });
        if (!closed && static_cast<std::size_t>(idle) <= kIdle) return;
        if (slot->bound && !closed) retiring.push_back(slot);
        std::erase(slots, slot);
    }
};

FramePool::FramePool() : m_state(std::make_shared<State>()) {}

FramePool::~FramePool() {
    std::lock_guard lock(m_state->mutex);
    m_state->closed = true;
    // The held ones go as their holders let them go.
    std::erase_if(m_state->slots, [](const auto& slot) { return !slot->held; });
    m_state->retiring.clear();
}

void FramePool::Attach(ISharedFrameBuffer* shared) {
    std::lock_guard lock(m_state->mutex);
    m_state->shared = shared;
    for (const auto& slot : m_state->slots) slot->bound = false;
    m_state->retiring.clear();
}

std::size_t FramePool::Buffers() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->slots.size();
}

std::shared_ptr<std::uint8_t> FramePool::Take(std::size_t bytes) {
    State& state = *m_state;
    std::unique_lock lock(state.mutex);
    // The server lets go of what was let go of here before anything new is mapped.
    for (const auto& slot : state.retiring)
        if (state.shared != nullptr) state.shared->UnbindFrameBuffer(slot->buffer.Data());
    state.retiring.clear();
    // Idle buffers too small for this picture (a new size) go.
    std::vector<std::shared_ptr<Slot>> small;
    std::erase_if(state.slots, [&](const auto& slot) {
        if (slot->held || slot->buffer.Bytes() >= bytes) return false;
        small.push_back(slot);
        return true;
    });
    for (const auto& slot : small)
        if (slot->bound && state.shared != nullptr) state.shared->UnbindFrameBuffer(slot->buffer.Data());
    small.clear();

    std::shared_ptr<Slot> slot;
    for (const auto& idle : state.slots)
        if (!idle->held) {
            slot = idle;
            break;
        }
    if (!slot) {
        slot = std::make_shared<Slot>();
        slot->buffer = PictureBuffer::Create(bytes);
        if (!slot->buffer) return nullptr;
        state.slots.push_back(slot);
    }
    if (!slot->bound && state.shared != nullptr)
        slot->bound = SUCCEEDED(
            state.shared->BindFrameBuffer(slot->buffer.Fd(), slot->buffer.Bytes(), slot->buffer.Data()));
    slot->held = true;
    // The holders share one reference to the slot: the last one hands it back.
    return std::shared_ptr<std::uint8_t>(slot->buffer.Data(),
                                         [state = m_state, slot](std::uint8_t*) { state->Return(slot); });
}

}  // namespace host
