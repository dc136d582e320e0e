#pragma once
// An in-memory controller behind the parameter commands: values, limits and display texts by
// identifier and instance, a log of every request sent, and failure injection. Like the
// implementation over the link it fails every request at once while no link is open, and the
// commands that tear the link down on failure call the CommError callback.

#include "link/LinkState.h"
#include "params/CatalogueRow.h"
#include "params/ParameterAccess.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kelvix::params::testing {

class FakeParameterDevice final : public ParameterAccess {
public:
    struct Request {
        std::string cmd;  // "?PR", "PS", "?PL", "?PX", "?VB", "VB", "?DS", "RS"
        std::uint32_t id = 0;
        std::uint32_t inst = 0;
        std::int32_t value = 0;
        std::size_t count = 0;  // "?PX": pairs; "VB": bytes
    };

    FakeParameterDevice(link::LinkState& link, std::function<void()> commError)
        : link_(link), commError_(std::move(commError)) {}

    // Device content.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::int32_t> values;
    std::map<std::pair<std::uint32_t, std::uint32_t>, sParLimits> limits;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> texts;
    std::int32_t state = 2;
    std::vector<Request> log;

    void setInt(std::uint32_t id, std::uint32_t inst, std::int32_t v) { values[{id, inst}] = v; }
    void setFloat(std::uint32_t id, std::uint32_t inst, float v) { values[{id, inst}] = std::bit_cast<std::int32_t>(v); }
    void setIntLimits(std::uint32_t id, std::uint32_t inst, std::int32_t min, std::int32_t max) {
        limits[{id, inst}] = {kParInt, static_cast<std::uint32_t>(min), static_cast<std::uint32_t>(max)};
    }
    void setFloatLimits(std::uint32_t id, std::uint32_t inst, float min, float max) {
        limits[{id, inst}] = {kParFloat, std::bit_cast<std::uint32_t>(min), std::bit_cast<std::uint32_t>(max)};
    }
    void setText(std::uint32_t id, std::uint32_t inst, const std::string& s) {
        texts[{id, inst}] = std::vector<std::uint8_t>(s.begin(), s.end());
    }

    // Every numeric row gets limits (integer -1e6..1e6 for rows shown without decimals, float
    // -1e6..1e6 otherwise) and every display text a short text.
    void loadCatalogueDefaults() {
        for (const CatalogueRow& r : catalogue()) {
            if (r.isNumeric()) {
                if (r.decimals == 0) setIntLimits(r.identifier, r.instance, -1000000, 1000000);
                else setFloatLimits(r.identifier, r.instance, -1e6f, 1e6f);
            } else if (r.isText()) {
                setText(r.identifier, r.instance, "Line " + std::to_string(r.instance));
            }
        }
    }

    // The nth request (1-based, counted from now) of `cmd` and every later one fails.
    void failFrom(const std::string& cmd, int nth) { failAt_[cmd] = count(cmd) + nth; }
    void healAll() { failAt_.clear(); }

    int count(const std::string& cmd) const {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const Request& r) { return r.cmd == cmd; }));
    }
    std::vector<std::size_t> bulkSizes() const {
        std::vector<std::size_t> out;
        for (const Request& r : log)
            if (r.cmd == "?PX") out.push_back(r.count);
        return out;
    }
    std::vector<Request> sets() const {
        std::vector<Request> out;
        std::copy_if(log.begin(), log.end(), std::back_inserter(out), [](const Request& r) { return r.cmd == "PS"; });
        return out;
    }

    bool PAR_Get(std::uint32_t ParID, std::uint32_t Inst, std::int32_t& value) override {
        if (!send({"?PR", ParID, Inst})) return failWithCommError();
        value = values[{ParID, Inst & 0xFF}];
        return false;
    }
    bool PAR_Set(std::uint32_t ParID, std::uint32_t Inst, std::int32_t value) override {
        if (!send({"PS", ParID, Inst, value})) return failWithCommError();
        values[{ParID, Inst & 0xFF}] = value;
        return false;
    }
    sParLimits PAR_GetLimit(std::uint32_t ParID, std::uint32_t Inst) override {
        if (!send({"?PL", ParID, Inst})) {
            failWithCommError();
            return sParLimits{};
        }
        auto it = limits.find({ParID, Inst & 0xFF});
        return it == limits.end() ? sParLimits{} : it->second;
    }
    bool PAR_GetMultiple(std::span<const ParRef> refs, std::span<std::int32_t> out) override {
        if (!send({"?PX", 0, 0, 0, refs.size()})) return true;
        for (std::size_t i = 0; i < refs.size(); ++i) out[i] = values[{refs[i].id, refs[i].inst & 0xFF}];
        return false;
    }
    bool BIG_PAR_Get(std::uint32_t ParID, std::uint32_t Inst, std::array<std::uint8_t, kBigParSize>& value,
                     std::uint32_t& length) override {
        if (!send({"?VB", ParID, Inst})) return true;
        const auto& t = texts[{ParID & 0xFFFF, Inst & 0xFF}];
        length = static_cast<std::uint32_t>(std::min(t.size(), kBigParSize));
        std::copy_n(t.begin(), length, value.begin());
        return false;
    }
    bool Big_PAR_Set(std::uint32_t ParID, std::uint32_t Inst, std::span<const std::uint8_t> value) override {
        if (!send({"VB", ParID, Inst, 0, value.size()})) return failWithCommError();
        texts[{ParID & 0xFFFF, Inst & 0xFF}].assign(value.begin(), value.end());
        return false;
    }
    std::int32_t GetDeviceStatus(std::int32_t& Status) override {
        if (!send({"?DS"})) {
            failWithCommError();
            return 1;
        }
        Status = state;
        return 0;
    }
    bool ResetTheDevice() override {
        if (!send({"RS"})) return failWithCommError();
        return false;
    }

private:
    // False when the request fails: no link (nothing is sent) or an injected failure (sent, no answer).
    bool send(Request r) {
        if (!link_.linkOpen) return false;
        log.push_back(r);
        auto it = failAt_.find(r.cmd);
        return it == failAt_.end() || count(r.cmd) < it->second;
    }
    bool failWithCommError() {
        if (commError_) commError_();
        return true;
    }

    link::LinkState& link_;
    std::function<void()> commError_;
    std::map<std::string, int> failAt_;
};

}  // namespace kelvix::params::testing
