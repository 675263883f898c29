#!/usr/bin/env python3
"""The reach check tells code only tests reach from code the app reaches, on a small made-up tree,
and, with --core, the core library's functions only tests call from those the core, the app or
the command line call."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check-reached.py")

TREE = {
    "Kestrova/drafts/DraftService.h": """
        #pragma once
        #include <QObject>
        #include <functional>
        namespace kestrova {
        struct DraftServices {
            std::function<void()> chooseFolder;
            std::function<void()> fetchPage;
            std::function<void()> withDefault = [] {};
            int count = 0;
        };
        class DraftService : public QObject {
            Q_OBJECT
        public:
            void saveDraft();
            void deleteDraft();
            int draftCount() const { return m_count; }
            bool pendingWork() const { m_count > 0 ? flush() : void(); return true; }
        signals:
            void draftSaved();
            void draftDeleted();
        private:
            int m_count = 0;
        };
        }  // namespace kestrova
    """,
    "Kestrova/drafts/DraftService.cpp": """
        #include "drafts/DraftService.h"
        namespace kestrova {

        void DraftService::saveDraft()
        {
            ++m_count;
            emit draftSaved();
        }

        void DraftService::deleteDraft()
        {
            m_count = 0;
            emit draftDeleted();
        }

        static int unusedHelper(int a)
        {
            return a * 2 + 1;
        }

        }  // namespace kestrova
    """,
    "Kestrova/shell/Shell.cpp": """
        #include "drafts/DraftService.h"
        namespace kestrova {

        void composeShell(DraftService& drafts, DraftServices& services)
        {
            services.chooseFolder = [] {};
            QObject::connect(&drafts, &DraftService::draftSaved, [] {});
            drafts.saveDraft();
        }

        }  // namespace kestrova
    """,
    "tests/model/DraftServiceTest.cpp": """
        #include "drafts/DraftService.h"
        TEST(Drafts, DeleteAndFetch)
        {
            kestrova::DraftService drafts;
            kestrova::DraftServices services;
            services.fetchPage = [] {};
            QObject::connect(&drafts, &kestrova::DraftService::draftDeleted, [] {});
            drafts.deleteDraft();
            EXPECT_EQ(drafts.draftCount(), 0);
            EXPECT_TRUE(drafts.pendingWork());
            EXPECT_EQ(unusedHelper(1), 3);
        }
    """,
}


CORE_TREE = {
    "SelvyCore/liveset/Widgets.h": """
        #pragma once
        #include <vector>
        namespace selvy {
        struct WidgetList {
            std::vector<int> items;
            int size() const { return static_cast<int>(items.size()); }
            bool hasRoom(int more) const { return size() + more < 16 ? true : false; }
        };
        std::vector<int> readWidgets(const char* path);
        int countWidgets(const char* path);
        int widgetChecksum(const std::vector<int>& widgets);
        enum class WidgetKind { plain, framed };
        int widgetWidth(WidgetKind kind);
        }  // namespace selvy
    """,
    "SelvyCore/liveset/Widgets.cpp": """
        #include "liveset/Widgets.h"
        #include <immintrin.h>
        namespace selvy {

        namespace {
        __attribute__((target("avx2"))) float horizontalSum(__m256 v)
        {
            return _mm256_cvtss_f32(v);
        }
        }  // namespace

        std::vector<int> readWidgets(const char* path)
        {
            std::vector<int> widgets{path[0], path[1]};
            widgets.push_back(widgetChecksum(widgets) + int(horizontalSum(_mm256_setzero_ps())));
            return widgets;
        }

        int countWidgets(const char* path)
        {
            return static_cast<int>(readWidgets(path).size());
        }

        int widgetWidth(WidgetKind kind)
        {
            return kind == WidgetKind::framed ? 12 : 10;
        }

        int widgetChecksum(const std::vector<int>& widgets)
        {
            int sum = 0;
            for (int w : widgets) sum += w;
            return sum;
        }

        }  // namespace selvy
    """,
    "Kestrova/widgets/WidgetPanel.cpp": """
        #include "liveset/Widgets.h"
        namespace kestrova {

        int widgetPanelRows(const char* path)
        {
            return static_cast<int>(selvy::readWidgets(path).size());
        }

        int widgetPanelWidth(bool framed)
        {
            switch (framed) {
            case true: return selvy::widgetWidth(selvy::WidgetKind::framed);
            default: return selvy::widgetWidth(selvy::WidgetKind::plain);
            }
        }

        }  // namespace kestrova
    """,
    "tests/core/WidgetsTest.cpp": """
        #include "liveset/Widgets.h"
        __attribute__((unused)) static int s_spare = 0;
        TEST(Widgets, CountsAndRoom)
        {
            EXPECT_EQ(selvy::countWidgets("ab"), 3);
            EXPECT_TRUE(selvy::WidgetList{}.hasRoom(1));
            EXPECT_EQ(kestrova::widgetPanelRows("ab"), 3);
            EXPECT_EQ(selvy::widgetWidth(selvy::WidgetKind::plain), 10);
        }
    """,
}


def write_tree(top, tree):
    for path, text in tree.items():
        full = os.path.join(top, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))


def run_check(top, kept_lines=(), core=False):
    kept = os.path.join(top, "tools", "core-reached-kept.txt" if core else "reached-kept.txt")
    os.makedirs(os.path.dirname(kept), exist_ok=True)
    with open(kept, "w", encoding="utf-8") as f:
        f.write("\n".join(kept_lines) + "\n")
    done = subprocess.run([sys.executable, SCRIPT, "--top", top] + (["--core"] if core else []),
                          capture_output=True, text=True)
    return done.returncode, done.stdout


class ReachCheck(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.top = self.folder.name
        write_tree(self.top, TREE)

    def tearDown(self):
        self.folder.cleanup()

    def test_names_what_only_tests_reach_and_nothing_the_app_reaches(self):
        code, out = run_check(self.top)
        self.assertEqual(code, 1, out)
        for expected in ("function DraftService::deleteDraft", "function unusedHelper",
                         "signal DraftService::draftDeleted", "hook DraftServices::fetchPage",
                         "function DraftService::pendingWork"):
            self.assertIn(expected, out)
        for reached in ("saveDraft", "draftSaved", "chooseFolder", "withDefault", "hook DraftServices::count",
                        "draftCount"):
            self.assertNotIn(reached, out)

    def test_passes_once_each_is_kept_with_its_reason_and_fails_on_a_kept_entry_found_no_more(self):
        kept = ["function DraftService::deleteDraft  a reason", "function unusedHelper  a reason",
                "signal DraftService::draftDeleted  a reason", "hook DraftServices::fetchPage  a reason",
                "function DraftService::pendingWork  a reason"]
        code, out = run_check(self.top, kept)
        self.assertEqual(code, 0, out)
        code, out = run_check(self.top, kept + ["function DraftService::gone  was wired since"])
        self.assertEqual(code, 1, out)
        self.assertIn("DraftService::gone is kept but no longer found", out)

    def test_a_kept_entry_without_a_reason_is_refused(self):
        code, out = run_check(self.top, ["function unusedHelper"])
        self.assertNotEqual(code, 0)


class CoreReachCheck(unittest.TestCase):
    """The same check over the core library: its callers are the core itself, the app, its widgets
    and the command line; a function only tests call is named until it is wired or kept."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.top = self.folder.name
        write_tree(self.top, TREE)
        write_tree(self.top, CORE_TREE)

    def tearDown(self):
        self.folder.cleanup()

    def test_names_the_core_functions_only_tests_call_and_none_the_product_calls(self):
        code, out = run_check(self.top, core=True)
        self.assertEqual(code, 1, out)
        self.assertIn("function countWidgets", out)
        self.assertIn("function WidgetList::hasRoom", out)
        self.assertIn("core-reached-kept.txt", out)
        for reached in ("readWidgets", "widgetChecksum", "horizontalSum", "__attribute__", "WidgetList::size",
                        "widgetWidth"):
            self.assertNotIn(reached, out)

    def test_reads_only_the_core_and_leaves_the_app_to_its_own_check(self):
        code, out = run_check(self.top, core=True)
        for app_only in ("deleteDraft", "unusedHelper", "draftDeleted", "fetchPage", "widgetPanelRows"):
            self.assertNotIn(app_only, out)
        code, out = run_check(self.top)
        self.assertNotIn("countWidgets", out)

    def test_passes_once_each_is_kept_with_its_reason_in_its_own_list(self):
        kept = ["function countWidgets  a public operation no caller names",
                "function WidgetList::hasRoom  a public operation no caller names"]
        code, out = run_check(self.top, kept, core=True)
        self.assertEqual(code, 0, out)
        code, out = run_check(self.top, kept + ["function readWidgets  kept though the app calls it"], core=True)
        self.assertEqual(code, 1, out)
        self.assertIn("readWidgets is kept but no longer found", out)
        code, out = run_check(self.top, ["function countWidgets"], core=True)
        self.assertNotEqual(code, 0)


if __name__ == "__main__":
    unittest.main()
