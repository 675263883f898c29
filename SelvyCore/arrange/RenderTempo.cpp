#include "arrange/RenderTempo.h"

#include "arrange/detail/StepXml.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/ArrangementReaders.h"
#include "liveset/XMLElement.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>

namespace selvy::arrange {

namespace X = XMLElement;
using detail::kSlack;

namespace {

// Initial events hold the value before the song starts; Live keeps them at -63072000.
constexpr double kInitialEventBound = -1'000'000;

std::optional<std::string> eventValue(pugi::xml_node event)
{
    const pugi::xml_attribute value = event.attribute("Value");
    if (!value) return std::nullopt;
    return std::string(value.value());
}

/// One event of the rebuilt envelope, held in a scratch document until it is written back.
struct EnvelopeEntry {
    double time = 0;
    pugi::xml_node el;
    bool synthesized = false;
};

class EnvelopeBuilder {
public:
    EnvelopeBuilder(pugi::xml_node model) : m_model(model) {}

    std::optional<EnvelopeEntry> synthesize(double time, const std::string& value)
    {
        if (!m_model) return std::nullopt;
        pugi::xml_node event = m_scratch.append_copy(m_model);
        detail::setAttributeNumber(event, "Time", time);
        X::setAttributeValue(event, "Value", value);
        return EnvelopeEntry{time, event, true};
    }

    EnvelopeEntry copy(const Pt& source, double time)
    {
        pugi::xml_node event = m_scratch.append_copy(source.el);
        detail::setAttributeNumber(event, "Time", time);
        return EnvelopeEntry{time, event, false};
    }

private:
    pugi::xml_node m_model;
    pugi::xml_document m_scratch;
};

bool sameEventValue(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

}  // namespace

std::optional<std::string> valueAt(const std::vector<Pt>& events, double beat)
{
    for (auto event = events.rbegin(); event != events.rend(); ++event)
        if (event->time <= beat + kSlack) return eventValue(event->el);
    return std::nullopt;
}

std::optional<std::string> overrideText(const Segment& segment, std::string_view parameter)
{
    if (parameter == "Tempo" && segment.tempoOverride && std::isfinite(*segment.tempoOverride))
        return detail::beatText(*segment.tempoOverride);
    if (parameter == "TimeSignature" && segment.meterOverride)
        return std::to_string(segment.meterOverride->abletonEncoded());
    return std::nullopt;
}

void rewriteMasterAutomation(pugi::xml_node root, const Plan& plan, std::string_view parameter)
{
    const std::vector<pugi::xml_node> events = liveset::mainTrackAutomationEvents(root, parameter);
    if (events.empty()) return;
    pugi::xml_node holder = events.front().parent();
    if (holder.type() != pugi::node_element) return;

    std::vector<pugi::xml_node> initial, unreadable;
    std::vector<Pt> timed;
    for (const pugi::xml_node event : events) {
        const std::optional<double> time = detail::attributeNumber(event, "Time");
        if (!time)
            unreadable.push_back(event);
        else if (*time < kInitialEventBound)
            initial.push_back(event);
        else
            timed.push_back({*time, event});
    }
    std::stable_sort(timed.begin(), timed.end(), [](const Pt& a, const Pt& b) { return a.time < b.time; });

    const bool anyOverride = std::any_of(plan.segments.begin(), plan.segments.end(),
                                         [&](const Segment& s) { return overrideText(s, parameter).has_value(); });
    if (timed.empty() && !(anyOverride && !initial.empty())) return;
    const std::optional<std::string> initialValue = initial.empty() ? std::nullopt : eventValue(initial.front());

    EnvelopeBuilder builder(!timed.empty() ? timed.front().el : initial.empty() ? pugi::xml_node() : initial.front());
    std::vector<EnvelopeEntry> output;
    std::optional<std::string> previousOverride;
    auto emit = [&](std::deque<EnvelopeEntry>& list, bool front, double time, const std::string& value) {
        if (std::optional<EnvelopeEntry> entry = builder.synthesize(time, value)) front ? list.push_front(*entry) : list.push_back(*entry);
    };

    for (size_t i = 0; i < plan.segments.size(); ++i) {
        const Segment& segment = plan.segments[i];
        const double dst = segment.dstStart;
        if (const std::optional<std::string> ownValue = overrideText(segment, parameter)) {
            std::optional<std::string> previous = previousOverride;
            if (!previous) previous = !output.empty() ? eventValue(output.back().el) : initialValue;
            std::deque<EnvelopeEntry> list;
            if (!previous) {
                emit(list, false, dst, *ownValue);
            } else if (*previous != *ownValue) {
                emit(list, false, dst, *previous);
                emit(list, false, dst, *ownValue);
            }
            output.insert(output.end(), list.begin(), list.end());
            previousOverride = ownValue;
            continue;
        }

        std::deque<EnvelopeEntry> list;
        const bool eventOnStart = std::any_of(timed.begin(), timed.end(),
                                              [&](const Pt& p) { return std::abs(p.time - segment.srcStart) <= kSlack; });
        if (!eventOnStart) {
            // A later piece that starts before the first timed event plays the initial value;
            // without it the value of the piece before would run on over it.
            std::optional<std::string> value = valueAt(timed, segment.srcStart);
            if (!value && i > 0) value = initialValue;
            if (value) emit(list, false, dst, *value);
        }
        const bool last = i + 1 == plan.segments.size();
        for (const Pt& point : timed) {
            if (point.time < segment.srcStart - kSlack) continue;
            if (last ? point.time > segment.srcEnd : point.time >= segment.srcEnd - kSlack) continue;
            list.push_back(builder.copy(point, point.time + (dst - segment.srcStart)));
        }
        auto startsAtDst = [&] { return !list.empty() && std::abs(list.front().time - dst) <= kSlack; };
        if (previousOverride) {
            // The jump back from the click loop's value to the song's value.
            if (!startsAtDst()) {
                std::optional<std::string> value = valueAt(timed, segment.srcStart);
                if (!value) value = initialValue;
                if (value) emit(list, true, dst, *value);
            }
            if (!list.empty() && !sameEventValue(eventValue(list.front().el), previousOverride)) emit(list, true, dst, *previousOverride);
        } else if (i > 0 && startsAtDst()) {
            // A hard jump where the arrangement cuts from one place of the source to another.
            const double previousEnd = plan.segments[i - 1].srcEnd;
            std::optional<std::string> before;
            bool found = false;
            for (auto point = timed.rbegin(); point != timed.rend(); ++point) {
                if (point->time < previousEnd - kSlack) {
                    before = eventValue(point->el);
                    found = true;
                    break;
                }
            }
            if (!found || !before) before = initialValue;
            if (before && !sameEventValue(eventValue(list.front().el), before)) emit(list, true, dst, *before);
        }
        output.insert(output.end(), list.begin(), list.end());
        previousOverride.reset();
    }

    // Collapse what repeats the value before it; keep the first half of a jump pair.
    std::vector<EnvelopeEntry> kept;
    for (size_t k = 0; k < output.size(); ++k) {
        const EnvelopeEntry& entry = output[k];
        if (!entry.synthesized || kept.empty()) {
            kept.push_back(entry);
            continue;
        }
        const EnvelopeEntry& previous = kept.back();
        const std::optional<std::string> value = eventValue(entry.el);
        if (sameEventValue(value, eventValue(previous.el))) {
            const bool jumpFollows = k + 1 < output.size() && std::abs(output[k + 1].time - entry.time) <= kSlack &&
                                     !sameEventValue(eventValue(output[k + 1].el), value);
            if (!jumpFollows) continue;
        }
        if (!previous.synthesized && std::abs(previous.time - entry.time) <= kSlack) continue;
        kept.push_back(entry);
    }

    // Write back: the initial events first, in the order read, then events whose time could not
    // be read (kept rather than lost), then the rebuilt events. The first copy of a source event
    // keeps its Id (a song played in its own order keeps its automation as it was); added events
    // and further copies take fresh Ids above every Id of the set.
    for (const Pt& point : timed) holder.remove_child(point.el);
    std::set<std::string> usedIds;
    for (const pugi::xml_node event : initial) {
        holder.append_move(event);
        usedIds.insert(event.attribute("Id").value());
    }
    for (const pugi::xml_node event : unreadable) {
        holder.append_move(event);
        usedIds.insert(event.attribute("Id").value());
    }
    int64_t nextId = ALSMerger::maxId(root) + 1;
    for (const EnvelopeEntry& entry : kept) {
        const std::string own = entry.el.attribute("Id").value();
        if (entry.synthesized || own.empty() || !usedIds.insert(own).second) {
            X::setAttributeValue(entry.el, "Id", std::to_string(nextId));
            usedIds.insert(std::to_string(nextId++));
        }
        holder.append_copy(entry.el);
    }
    // Live hands out new Ids from NextPointeeId, which must stay above every Id in the set.
    pugi::xml_node counter = X::firstChildNamed(X::firstChildNamed(root, "LiveSet"), "NextPointeeId");
    const std::optional<int64_t> stored = counter ? music::parseInteger(counter.attribute("Value").value()) : std::nullopt;
    if (counter && (!stored || *stored < nextId)) X::setAttributeValue(counter, "Value", std::to_string(nextId));
}

}  // namespace selvy::arrange
