// The notes a first run writes, byte for byte.
#include "lib/setup.hpp"

namespace tavlo {

// The list is built on the first call and kept until the program ends, so the returned reference
// stays valid. run_setup joins each rel to the notes root and creates its parent folder, so a rel
// must stay relative.
const std::vector<SampleNote>& sample_notes() {
  // Inside the raw strings every character counts: backslashes and quotes stay as typed, and any
  // indentation would land in the written file. Each text opens right after the bracket, so "---"
  // is its first line, and ends with a newline. Only the closing bracket followed by md and a
  // quote ends a text.
  static const std::vector<SampleNote> notes = {
      {"inbox/welcome.md", R"md(---
title: Welcome to TAVLO
status: active
tags: [start]
pinned: true
created: 2026-11-08T20:00:00
updated: 2026-11-08T20:00:00
---

## Hi

Every note is a plain `.md` file in your **Documents/TAVLO** folder.

- [x] Open the app
- [ ] Press `Ctrl K` to search or run a command
- [ ] Press `Ctrl N` for a new note
- [ ] Press `Ctrl \` to switch Write / Split / Read

ملاحظة: السطر العربي بيظبط اتجاهه لوحده.
)md"},
      {"tavlo-app/plan-the-first-version.md", R"md(---
title: Plan the first version
status: active
tags: [mvp, wrapkit]
pinned: false
created: 2026-11-08T20:00:00
updated: 2026-11-08T20:00:00
---

## Concept

A personal notes app for code and ideas.
Offline only. Notes are **plain .md files** on disk.

## Tasks

- [x] Editor with live preview
- [ ] Full-text search, Arabic aware
- [ ] Sync the folder with `git`

```ts
const notes = await loadNotes("~/notes")
search(notes, "sync")
```
)md"},
      {"templates/bug-report.md", R"md(---
title: Bug report
status: active
tags: [bug]
pinned: false
created: 2026-11-08T20:00:00
updated: 2026-11-08T20:00:00
---

## What happened

## Steps to reproduce

1. 

## Expected

## Notes
)md"},
      {"templates/decision.md", R"md(---
title: Decision
status: active
tags: [adr]
pinned: false
created: 2026-11-08T20:00:00
updated: 2026-11-08T20:00:00
---

## Context

## Decision

## Consequences
)md"},
      {"snippets/git-undo-last-commit.md", R"md(---
title: Undo the last commit
status: done
tags: [git]
pinned: false
created: 2026-11-08T20:00:00
updated: 2026-11-08T20:00:00
---

Keep the changes, drop the commit:

```bash
git reset --soft HEAD~1
```
)md"},
  };
  return notes;
}

}  // namespace tavlo
