// The template's pads alone: a template read once by whoever asks first, over its own pool.
#include "liveset/ParsedSetCache.h"
#include "model/ModelTestSupport.h"
#include "cuelibrary/TemplatePads.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace kestrova {
namespace {

using testing::waitUntil;

// Checks the two ways click pads get into a TemplatePads: a read of the template on a worker, or
// an offer from a caller. Whichever fills the cache first decides its content, and later loads
// answer from it. Tests that depend on a read wait for its callback before they look at the
// result.
class TemplatePadsAlone : public ::testing::Test {
protected:
    // A destructor's body runs before the members are destroyed, so a read still on a worker ends
    // while the scratch folder and the cache exist.
    ~TemplatePadsAlone() override { workers.waitForDone(); }
    QThreadPool workers;
    testing::ScratchFolder scratch{"template-pads"};
    std::shared_ptr<selvy::ParsedSetCache> templates = std::make_shared<selvy::ParsedSetCache>();
};

TEST_F(TemplatePadsAlone, CallersWaitingTogetherShareOneReadAndAnUnreadableTemplateHasNoPads)
{
    TemplatePads pads(scratch.path() / "Missing.als", templates, workers);
    int told = 0;
    QObject::connect(&pads, &TemplatePads::clickPadsCacheChanged, [&](const std::optional<std::vector<std::string>>& cache) {
        ++told;
        // An optional holding an empty list means the read ended and found no pads; an optional
        // without a value means nothing is cached yet.
        EXPECT_EQ(cache, std::optional(std::vector<std::string>{}));
    });
    int answered = 0;
    pads.loadClickPads([&] { ++answered; });
    pads.loadClickPads([&] { ++answered; });
    EXPECT_FALSE(pads.clickPadsCache()) << "read on a worker";
    ASSERT_TRUE(waitUntil([&] { return answered == 2; }));
    // Two callers were answered but the cache was filled once, so the signal came once.
    EXPECT_EQ(told, 1);

    pads.loadClickPads([&] { ++answered; });
    EXPECT_EQ(answered, 3) << "a filled cache answers at once";
    EXPECT_EQ(told, 1);
}

TEST_F(TemplatePadsAlone, PadsOfferedBeforeTheReadStayAndLaterOffersAreIgnored)
{
    TemplatePads pads(scratch.path() / "Missing.als", templates, workers);
    pads.offerClickPads({"Accents", "Quarter"});
    pads.offerClickPads({"Other"});
    EXPECT_EQ(pads.templateClickPads(), (std::vector<std::string>{"Accents", "Quarter"}));
    bool answered = false;
    pads.loadClickPads([&] { answered = true; });
    // There is no wait here: the offer filled the cache, so the callback has to run inside
    // loadClickPads.
    EXPECT_TRUE(answered);
}

TEST_F(TemplatePadsAlone, AnOfferWhileAReadRunsWinsAndIsNotToldTwice)
{
    TemplatePads pads(scratch.path() / "Missing.als", templates, workers);
    int told = 0;
    QObject::connect(&pads, &TemplatePads::clickPadsCacheChanged, [&] { ++told; });
    bool answered = false;
    pads.loadClickPads([&] { answered = true; });
    // This offer lands after the read was started and before its result is taken in.
    pads.offerClickPads({"Accents"});
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_EQ(pads.clickPadsCache(), std::optional(std::vector<std::string>{"Accents"}));
    EXPECT_EQ(told, 0) << "the offer tells nobody and the read found the cache filled";
}

TEST_F(TemplatePadsAlone, TheInstalledTemplateHasClickAndGuidePadsReadOnce)
{
    TemplatePads pads({}, templates, workers);
    bool answered = false;
    pads.loadClickPads([&] { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    ASSERT_TRUE(pads.clickPadsCache());
    EXPECT_FALSE(pads.clickPadsCache()->empty());
    EXPECT_EQ(pads.templateClickPads(), *pads.clickPadsCache());
    const auto guide = pads.guidePads();
    EXPECT_FALSE(guide.empty());
    EXPECT_EQ(pads.guidePads(), guide);
}

}  // namespace
}  // namespace kestrova
