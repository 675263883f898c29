/*
 * Adapts one stem player to the controller's player port by passing each call straight on, with no
 * playback state kept here. Click and guide files go to the player's voices; transport, stems,
 * offset and lead-in go to the player itself.
 */
#pragma once

#include "sections/SectionsController.h"
#include "preview/StemMixPlayer.h"

namespace kestrova::sections {

/// The Sections controller's player over the app's stem player.
class SectionsStemPlayer : public SectionsPlayerPort {
public:
    explicit SectionsStemPlayer(preview::StemMixPlayer& player) : m_player(player) {}

    // The file arrives by value and is moved on, so the adapter keeps no copy.
    void setClick(RenderFile file, double offset) override { m_player.voices().setClick(std::move(file), offset); }
    void setGuide(RenderFile file) override { m_player.voices().setGuide(std::move(file)); }
    bool isPlaying() const override { return m_player.isPlaying(); }
    double position() const override { return m_player.position(); }
    void play(double from) override { m_player.play(from); }
    void loadStems(const std::vector<std::filesystem::path>& stems) override { m_player.load(stems); }
    void pause() override { m_player.pause(); }
    void setAudioOffset(double seconds) override { m_player.setAudioOffset(seconds); }
    void setLeadSeconds(double seconds) override { m_player.setLeadSeconds(seconds); }
    double fileDuration() const override { return m_player.fileDuration(); }
    double audioOffset() const override { return m_player.audioOffset(); }
    void setPosition(double seconds) override { m_player.setPosition(seconds); }
    void seek(double seconds) override { m_player.seek(seconds); }

private:
    // A reference, not ownership: the stem player must outlive this object.
    preview::StemMixPlayer& m_player;
};

}  // namespace kestrova::sections
