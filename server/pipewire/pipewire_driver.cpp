#include "pipewire/pipewire_driver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "contract/socket_path.h"
#include "core/levels.h"
#include "pipewire/desktop_change.h"
#include "pipewire/node_description.h"
#include "pipewire/node_properties.h"
#include "pipewire/remote.h"

namespace tavrin::pw {
namespace {

// The rates a node can be asked to run at; a state file edited by hand may hold anything, and a
// rate beyond what a long holds is held at the top before it is rounded.
constexpr double kLowestRate = 8000.0;
constexpr double kHighestRate = 384000.0;

std::uint32_t nodeRate(double hz) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(hz, kLowestRate, kHighestRate)));
}

// PipeWire's interface calls are C macros that cast; these wrappers keep the casts out of the
// rest of the file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
void listenToCore(pw_core* core, spa_hook* hook, const pw_core_events* events, void* data) {
    pw_core_add_listener(core, hook, events, data);
}

int syncCore(pw_core* core) {
    return pw_core_sync(core, PW_ID_CORE, 0);
}

#pragma GCC diagnostic pop

const char* environment(const char* name) {
    return std::getenv(name);  // NOLINT(concurrency-mt-unsafe): the control thread only
}

}  // namespace

PipeWireDriver::PipeWireDriver(core::Log& log) : log_(log) {
    pw_init(nullptr, nullptr);
    loop_ = pw_loop_new(nullptr);
    if (loop_ != nullptr) {
        pw_loop_enter(loop_);
        // The configuration PipeWire's own players and recorders use: it asks for real-time
        // scheduling of the thread that runs the channels' process calls. Without it that one
        // thread, carrying all sixteen channels, competes with every busy process on the
        // machine, and a few milliseconds' wait stops the whole graph.
        context_ = pw_context_new(
            loop_, pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    }
    for (std::size_t k = 0; k < nodes_.size(); ++k) {
        const auto index = static_cast<int>(k);
        nodes_[k] = std::make_unique<ChannelNodes>(
            index + 1, audio_[k], counts_[k], listenFeeds_[k],
            [this, index](const DesktopChange& change) { desktopChanged(index, change); }, log_);
        listening_[k] = std::make_unique<ListenStream>(index + 1, listenFeeds_[k]);
        setTarget(index);
    }
    coreEvents_.version = PW_VERSION_CORE_EVENTS;
    coreEvents_.error = onCoreError;
    coreEvents_.done = onCoreDone;
}

PipeWireDriver::~PipeWireDriver() {
    disconnect();
    if (context_ != nullptr) {
        pw_context_destroy(context_);
    }
    if (loop_ != nullptr) {
        pw_loop_leave(loop_);
        pw_loop_destroy(loop_);
    }
    pw_deinit();
}

bool PipeWireDriver::start(std::string& error) {
    if (context_ == nullptr) {
        error = std::string("cannot set up a PipeWire client: ") + std::strerror(errno);
        return false;
    }
    // Before anything is published, so that of two daemons started together one goes on.
    if (!lock_.take(hal::privateFolder(), remoteSocket(environment), error)) {
        return false;
    }
    registry_.lookForRivals(true);
    const bool connected = connect() && roundTrip();
    registry_.lookForRivals(false);
    if (!connected) {
        disconnect();
        error = "no PipeWire server answers at " + remoteSocket(environment) +
                "; start PipeWire, or run tavrin-driverd --simulated for the simulated driver";
        return false;
    }
    // Two sets of channels by the same names would split the programs between them.
    if (const std::string owner = registry_.channelOwner(); !owner.empty()) {
        disconnect();
        error = "the channels are already on PipeWire at " + remoteSocket(environment) +
                ", published by " + owner + "; not starting a second set";
        return false;
    }
    syncAllNodes();
    return true;
}

// ---- The connection --------------------------------------------------------------------------

bool PipeWireDriver::connect() {
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_ == nullptr) {
        return false;
    }
    coreListener_ = spa_hook{};
    listenToCore(core_, &coreListener_, &coreEvents_, this);
    registry_.follow(core_);
    return true;
}

bool PipeWireDriver::roundTrip() {
    constexpr auto kPatience = std::chrono::seconds(5);
    const int seq = syncCore(core_);
    const auto deadline = Clock::now() + kPatience;
    while (doneSeq_ != seq && !lost_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || pw_loop_iterate(loop_, static_cast<int>(left.count())) < 0) {
            return false;
        }
    }
    return !lost_;
}

void PipeWireDriver::disconnect() {
    for (auto& listening : listening_) {
        listening->close();
    }
    for (auto& nodes : nodes_) {
        nodes->close();
    }
    registry_.stop();
    if (core_ != nullptr) {
        spa_hook_remove(&coreListener_);
        pw_core_disconnect(core_);
        core_ = nullptr;
    }
}

int PipeWireDriver::eventFd() const {
    return loop_ != nullptr ? pw_loop_get_fd(loop_) : -1;
}

std::optional<core::Driver::Clock::time_point> PipeWireDriver::wakeAt() const {
    if (core_ == nullptr && context_ != nullptr) {
        return nextAttempt_;
    }
    return volumeView_.due();
}

void PipeWireDriver::showDueVolumes() {
    const VolumeViewThrottle::Channels due = volumeView_.take(Clock::now());
    for (int k = 0; k < driver::kChannels; ++k) {
        if (due[static_cast<std::size_t>(k)]) {
            nodes_[static_cast<std::size_t>(k)]->showVolume(nodeVolume(k));
        }
    }
}

void PipeWireDriver::serviceEvents() {
    if (loop_ == nullptr) {
        return;
    }
    pw_loop_iterate(loop_, 0);
    if (graphChanged_) {
        graphChanged_ = false;
        noticeLoops();
        syncAllListening();
    }
    showDueVolumes();
    sayTroubles();
    if (lost_) {
        // Torn down here, not in the callback that reported it: the core is still in use there.
        // A connection lost before the channels were back is the same absence, said once: a
        // PipeWire on its way out still takes the connection the driver tries at once, and a
        // busy machine leaves it time to.
        const bool wasBack = !restoring_;
        lost_ = false;
        restoring_ = false;
        disconnect();
        for (auto& nodes : nodes_) {
            nodes->takeTroubles();  // what closing them said is part of the same loss
        }
        for (auto& listening : listening_) {
            listening->takeTroubles();
        }
        if (wasBack) {
            log_.warning("PipeWire went away; the driver is absent until it is back");
        }
        nextAttempt_ = Clock::now();
    }
    if (core_ == nullptr && context_ != nullptr && Clock::now() >= nextAttempt_) {
        if (connect()) {
            syncAllNodes();
            restoring_ = true;
        } else {
            nextAttempt_ = Clock::now() + kRetry;
        }
    }
    if (restoring_ && core_ != nullptr && nodesAnnounced()) {
        restoring_ = false;
        log_.notice("PipeWire is back; the channels are restored");
    }
}

void PipeWireDriver::sayTroubles() {
    for (auto& nodes : nodes_) {
        std::vector<std::string> troubles = nodes->takeTroubles();
        if (lost_) {
            continue;  // every stream ends with the connection: said once, as PipeWire gone
        }
        for (const std::string& trouble : troubles) {
            log_.warning(trouble);
        }
    }
    for (auto& listening : listening_) {
        std::vector<std::string> troubles = listening->takeTroubles();
        for (const std::string& trouble : lost_ ? std::vector<std::string>{} : troubles) {
            log_.warning(trouble);
        }
    }
}

bool PipeWireDriver::nodesAnnounced() const {
    return std::all_of(nodes_.begin(), nodes_.end(), [](const auto& nodes) {
        return !nodes->isOpen() ||
               (nodes->sinkId() != SPA_ID_INVALID && nodes->sourceId() != SPA_ID_INVALID);
    });
}

void PipeWireDriver::onCoreError(void* data, std::uint32_t id, int /*seq*/, int res,
                                 const char* message) {
    auto* self = static_cast<PipeWireDriver*>(data);
    if (id == PW_ID_CORE && res == -EPIPE) {
        self->lost_ = true;
        return;
    }
    // Anything else PipeWire refuses (a node, a parameter) is said with its own words.
    self->log_.error("PipeWire reports an error on object " + std::to_string(id) + ": " +
                     (message != nullptr ? message : "") + " (" + std::strerror(-res) + ")");
}

void PipeWireDriver::onCoreDone(void* data, std::uint32_t id, int seq) {
    if (id == PW_ID_CORE) {
        static_cast<PipeWireDriver*>(data)->doneSeq_ = seq;
    }
}

// ---- The channels ----------------------------------------------------------------------------

std::string PipeWireDriver::description(int index) const {
    return nodeDescription(index + 1, channel(index + 1).name);
}

NodeVolume PipeWireDriver::nodeVolume(int index) const {
    const core::Channel& c = channel(index + 1);
    return NodeVolume{shownFactor(c.gainDb), c.mute};
}

// The desktop's volume and mute of a channel are its fader and mute: what it sets there is the
// driver's own change, saved like the panel's; so is a master volume set on a node, which scales
// the channel's. A factor the nodes already show (a mute set with the volume beside it) leaves the
// gain exactly as it was.
void PipeWireDriver::desktopChanged(int index, const DesktopChange& change) {
    if (const std::optional<float> gain = changedGain(change, channel(index + 1).gainDb)) {
        changeGain(index, *gain);
    }
    if (change.mute) {
        changeMute(index, *change.mute);
    }
    // The desktop moved one slider: both nodes show where it ended up now, not a moment later.
    volumeView_.shownAtOnce(index);
    nodes_[static_cast<std::size_t>(index)]->showVolume(nodeVolume(index));
}

void PipeWireDriver::setTarget(int index) {
    const core::Channel& c = channel(index + 1);
    audio_[static_cast<std::size_t>(index)].target.store(
        static_cast<float>(core::faderFactor(c.gainDb, c.mute)), std::memory_order_relaxed);
}

void PipeWireDriver::syncNodes(int index) {
    ChannelNodes& nodes = *nodes_[static_cast<std::size_t>(index)];
    const core::Channel& c = channel(index + 1);
    const bool wanted = present() && c.visible;
    if (nodes.isOpen() && !wanted) {
        nodes.close();
    }
    if (nodes.isOpen()) {
        nodes.changeRate(nodeRate(c.rate));
    } else if (wanted &&
               !nodes.open(core_, description(index), nodeRate(c.rate), nodeVolume(index))) {
        log_.error("PipeWire refused channel " + std::to_string(index + 1) + "'s nodes");
    }
    syncListening(index);
}

bool PipeWireDriver::outputPresent(const std::string& name) const {
    const auto& outputs = registry_.outputs();
    return std::any_of(outputs.begin(), outputs.end(),
                       [&](const auto& entry) { return entry.second.name == name; });
}

void PipeWireDriver::syncListening(int index) {
    const auto k = static_cast<std::size_t>(index);
    ListenStream& listening = *listening_[k];
    const core::Listening& listen = channel(index + 1).listen;
    const auto level = static_cast<float>(core::faderFactor(listen.levelDb, false));
    listenFeeds_[k].setLevel(level);
    const ChannelNodes& nodes = *nodes_[k];
    // The device named, or the default one as it changes; one that is not there is silence
    // until it comes back, and a channel's own (a default on a machine with no other sink) is
    // never listened on.
    const std::string& output = listen.output.empty() ? registry_.defaultOutput() : listen.output;
    const bool wanted = listen.on && nodes.isOpen() && outputPresent(output);
    if (listening.isOpen() &&
        (!wanted || listening.output() != output || listening.rate() != nodes.rate())) {
        listening.close();
    }
    if (wanted && !listening.isOpen() &&
        !listening.open(core_, output, nodes.rate(), description(index))) {
        log_.error("PipeWire refused the stream to listen to channel " + std::to_string(index + 1));
    }
    listening.showLevel(level);
    listening.setActive(inUse(index));
}

void PipeWireDriver::syncAllListening() {
    for (int k = 0; k < driver::kChannels; ++k) {
        syncListening(k);
    }
}

void PipeWireDriver::noticeLoops() {
    static_assert(kNoNode == SPA_ID_INVALID, "a node not announced is no node");
    std::vector<ChannelPath> paths;
    std::set<int> pacedNow;
    for (int k = 0; k < driver::kChannels; ++k) {
        const ChannelNodes& nodes = *nodes_[static_cast<std::size_t>(k)];
        paths.push_back(nodes.isOpen() ? ChannelPath{nodes.sinkId(), nodes.sourceId()}
                                       : ChannelPath{});
        if (nodes.paced()) {
            pacedNow.insert(k);
        }
    }
    const std::set<int> paced = channelsToPace(registry_.graph(), paths, pacedNow);
    for (int k = 0; k < driver::kChannels; ++k) {
        const bool looped = paced.count(k) > 0;
        if (looped && pacedNow.count(k) == 0) {
            log_.notice("programs close a loop through channel " + std::to_string(k + 1) +
                        "; the channel runs it one cycle late while the loop lasts");
        }
        nodes_[static_cast<std::size_t>(k)]->pace(looped);
    }
}

void PipeWireDriver::syncAllNodes() {
    for (int k = 0; k < driver::kChannels; ++k) {
        syncNodes(k);
    }
}

void PipeWireDriver::changed(int index, Setting setting) {
    switch (setting) {
        case Setting::Gain:
        case Setting::Mute:
            setTarget(index);
            volumeView_.changed(index, Clock::now());
            break;
        case Setting::Name:
            nodes_[static_cast<std::size_t>(index)]->describe(description(index));
            listening_[static_cast<std::size_t>(index)]->describe(description(index));
            break;
        case Setting::Visible:
        case Setting::Rate:
            syncNodes(index);
            break;
        case Setting::Listen:
        case Setting::ListenLevel:
        case Setting::ListenOutput:
            syncListening(index);
            break;
    }
}

void PipeWireDriver::installedChanged() {
    syncAllNodes();
}

bool PipeWireDriver::inUse(int index) const {
    const ChannelNodes& nodes = *nodes_[static_cast<std::size_t>(index)];
    const std::uint32_t sink = nodes.sinkId();
    const std::uint32_t source = nodes.sourceId();
    if (sink == SPA_ID_INVALID && source == SPA_ID_INVALID) {
        return false;
    }
    // Any port: a recorder on the sink's monitor uses the channel as much as one on its source.
    const auto ours = [&](std::uint32_t node) { return node == sink || node == source; };
    const Links& links = registry_.links();
    return std::any_of(links.begin(), links.end(), [&](const auto& entry) {
        return ours(entry.second.inputNode) || ours(entry.second.outputNode);
    });
}

double PipeWireDriver::takePeak(int index) {
    return static_cast<double>(pw::takePeak(audio_[static_cast<std::size_t>(index)]));
}

nlohmann::json PipeWireDriver::users(int index) const {
    std::set<std::uint32_t> ours;
    for (const auto& nodes : nodes_) {
        ours.insert({nodes->sinkId(), nodes->sourceId()});
    }
    const ChannelNodes& nodes = *nodes_[static_cast<std::size_t>(index)];
    nlohmann::json programs = nlohmann::json::array();
    for (const ChannelUser& user : registry_.users({nodes.sinkId(), nodes.sourceId()}, ours)) {
        programs.push_back({{"name", user.name},
                            {"pid", user.pid ? nlohmann::json(*user.pid) : nlohmann::json()},
                            {"direction", user.plays ? "plays" : "records"}});
    }
    return programs;
}

std::vector<core::Output> PipeWireDriver::outputs() const {
    std::vector<core::Output> outputs;
    for (const auto& [id, output] : registry_.outputs()) {
        outputs.push_back({output.name, output.description});
    }
    return outputs;
}

void PipeWireDriver::describe(int index, nlohmann::json& entry) const {
    const auto k = static_cast<std::size_t>(index);
    if (nodes_[k]->isOpen()) {
        entry["nodes"] = {sinkNodeName(index + 1), sourceNodeName(index + 1)};
    } else {
        entry["nodes"] = nlohmann::json::array();
    }
    const auto read = [](const std::atomic<std::uint64_t>& counter) {
        return counter.load(std::memory_order_relaxed);
    };
    const CycleCounts& counts = counts_[k];
    entry["cycles"] = {{"run", read(counts.run)},
                       {"withoutBlock", read(counts.withoutBlock)},
                       {"withoutBuffer", read(counts.withoutBuffer)},
                       {"sourceNotStarted", read(counts.sourceNotStarted)},
                       {"blocksPassedOver", read(counts.blocksPassedOver)}};
    const ListenFeed& feed = listenFeeds_[k];
    entry["listening"] = {{"playing", listening_[k]->isOpen() && feed.feeding()},
                          {"shortBlocks", feed.shortBlocks()},
                          {"skippedFrames", feed.skippedFrames()}};
}

}  // namespace tavrin::pw
