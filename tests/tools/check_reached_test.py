#!/usr/bin/env python3
"""The reach check tells code only tests reach from code the app reaches, on a small made-up tree."""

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


def run_check(top, kept_lines=()):
    kept = os.path.join(top, "tools", "reached-kept.txt")
    os.makedirs(os.path.dirname(kept), exist_ok=True)
    with open(kept, "w", encoding="utf-8") as f:
        f.write("\n".join(kept_lines) + "\n")
    done = subprocess.run([sys.executable, SCRIPT, "--top", top], capture_output=True, text=True)
    return done.returncode, done.stdout


class ReachCheck(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.top = self.folder.name
        for path, text in TREE.items():
            full = os.path.join(self.top, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(textwrap.dedent(text))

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


if __name__ == "__main__":
    unittest.main()
