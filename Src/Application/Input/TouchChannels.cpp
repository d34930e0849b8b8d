/*
 * Routes touch events from per-device queues to gesture recognisers and carries recognised
 * transforms to a GestureTarget. Each TouchChannel queues posted events and, per runCycle, offers
 * each one to its current owner alone or to the recognisers in order until one claims it.
 * ChannelRegistry owns the channels by id and fans suspend, resume and cycles out to all of them.
 * GestureSink turns a recogniser's begin, coalesced updates and end into an ordered message queue
 * that deliver replays onto the target.
 */
#include "Input/TouchChannels.h"

// ---- channel -----------------------------------------------------------------------------
void TouchChannel::addRecognizer(std::unique_ptr<GestureRecognizer> recognizer)
{
    recognizers_.push_back(std::move(recognizer));
}

void TouchChannel::post(const TouchEvent& event)
{
    if (suspended_) return;
    queue_.push_back(event);
}

int32_t TouchChannel::runCycle()
{
    int32_t taken = 0;
    // Example: 100 queued events dispatch the first 64 in order; the other 36 are dropped below.
    while (taken < BATCH_LIMIT && !queue_.empty()) {
        const TouchEvent event = queue_.front();
        queue_.pop_front();
        ++taken;
        dispatch(event);
    }
    // A backlog is dropped, not replayed.
    if (taken == BATCH_LIMIT) queue_.clear();
    return taken;
}

void TouchChannel::dispatch(const TouchEvent& event)
{
    if (suspended_) return;
    if (owner_) {
        // An owner that gives up the stream is released, but the event it declined is not offered
        // to the other recognisers.
        if (!owner_->process(event)) owner_ = nullptr;
        return;
    }
    for (auto& recognizer : recognizers_) {
        // Recognisers that decline still see the event and may change their own state.
        if (!recognizer->process(event)) continue;
        owner_ = recognizer.get();
        for (auto& other : recognizers_) {
            // Every other recogniser is reset to its initial state while the owner holds the
            // stream.
            if (other.get() != owner_) other->reset(false);
        }
        return;  // recognisers after the claiming one do not see this event
    }
}

void TouchChannel::suspend()
{
    suspended_ = true;
    queue_.clear();
    owner_ = nullptr;
    // reset(false) lets a recogniser with a started gesture tell the controller it ended.
    for (auto& recognizer : recognizers_) recognizer->reset(false);
}

void TouchChannel::resume() { suspended_ = false; }

void TouchChannel::shutdown()
{
    queue_.clear();
    // Only the owner is reset; the others are destroyed by the clear below without a reset.
    if (owner_) owner_->reset(true);
    owner_ = nullptr;
    recognizers_.clear();
}

// ---- registry ----------------------------------------------------------------------------
int32_t ChannelRegistry::createChannel(const RecognizerFactory& makeRecognizers)
{
    const int32_t id = nextId_++;
    auto channel = std::make_unique<TouchChannel>();
    // An empty factory leaves a channel with no recognisers, whose events reach nobody.
    if (makeRecognizers) {
        for (auto& recognizer : makeRecognizers()) channel->addRecognizer(std::move(recognizer));
    }
    channels_[id] = std::move(channel);
    return id;
}

void ChannelRegistry::destroyChannel(int32_t id)
{
    auto found = channels_.find(id);
    if (found == channels_.end()) return;
    // Shut down before erasing so the owner is reset while it still exists.
    found->second->shutdown();
    channels_.erase(found);
}

void ChannelRegistry::post(int32_t id, const TouchEvent& event)
{
    if (TouchChannel* c = channel(id)) c->post(event);
}

TouchChannel* ChannelRegistry::channel(int32_t id)
{
    auto found = channels_.find(id);
    return found == channels_.end() ? nullptr : found->second.get();
}

void ChannelRegistry::suspendAll()
{
    for (auto& [id, c] : channels_) c->suspend();
}

void ChannelRegistry::resumeAll()
{
    for (auto& [id, c] : channels_) c->resume();
}

void ChannelRegistry::runCycles()
{
    for (auto& [id, c] : channels_) c->runCycle();
}

void ChannelRegistry::clear()
{
    for (auto& [id, c] : channels_) c->shutdown();
    channels_.clear();
}

// ---- sink --------------------------------------------------------------------------------
namespace {
GestureRecord transformRecord(float dx, float dy, float scale, float rotation, float centreX, float centreY)
{
    GestureRecord record;
    record.kind = GESTURE_KIND_TRANSFORM;
    record.centreX = centreX;
    record.centreY = centreY;
    record.scale = scale;
    record.dx = dx;
    record.dy = dy;
    record.rotation = rotation;
    return record;
}
}  // namespace

void GestureSink::begin() { messages_.push_back({GestureMessageKind::Begin, {}}); }

void GestureSink::start()
{
    running_ = true;
    pending_ = false;
    // -1 makes the first poll after start send at once, without waiting out COALESCE_SECONDS.
    lastUpdateSeconds_ = -1;
}

void GestureSink::setPending(float dx, float dy, float scale, float rotation, float centreX, float centreY)
{
    pendingRecord_ = transformRecord(dx, dy, scale, rotation, centreX, centreY);
    pending_ = true;
}

void GestureSink::update(float dx, float dy, float scale, float rotation, float centreX, float centreY)
{
    messages_.push_back({GestureMessageKind::Update, transformRecord(dx, dy, scale, rotation, centreX, centreY)});
}

void GestureSink::end() { messages_.push_back({GestureMessageKind::End, {}}); }

void GestureSink::stop(bool direct)
{
    if (direct) {
        // What was posted for this gesture must not start it again after the press.
        messages_.clear();
        beginPending_ = false;
        // With no directTarget nobody is told; values set but not yet polled are dropped in both
        // branches.
        if (directTarget) directTarget->gestureEnd();
    } else {
        end();
    }
    running_ = false;
    pending_ = false;
}

void GestureSink::poll(double nowSeconds)
{
    if (!running_ || !pending_) return;
    // Example: last update at 1.000 s, a poll at 1.003 s waits; one at 1.006 s sends the newest
    // pending values, since setPending overwrites.
    if (lastUpdateSeconds_ >= 0 && nowSeconds - lastUpdateSeconds_ < COALESCE_SECONDS) return;
    pending_ = false;
    lastUpdateSeconds_ = nowSeconds;
    const GestureRecord& r = pendingRecord_;
    update(r.dx, r.dy, r.scale, r.rotation, r.centreX, r.centreY);
}

void GestureSink::deliver(GestureTarget& target)
{
    while (!messages_.empty()) {
        const GestureMessage message = messages_.front();
        messages_.pop_front();
        switch (message.kind) {
        case GestureMessageKind::Begin: beginPending_ = true; break;
        case GestureMessageKind::Update:
            if (beginPending_) {
                beginPending_ = false;
                // The gesture begins with the first update's own record, which is then also
                // delivered as an update.
                target.gestureBegin(message.record);
            }
            target.gestureUpdate(message.record);
            break;
        case GestureMessageKind::End:
            // An end arriving without any update still calls gestureEnd, though gestureBegin was
            // never called.
            beginPending_ = false;
            target.gestureEnd();
            break;
        }
    }
}
