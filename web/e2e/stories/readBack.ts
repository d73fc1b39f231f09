// Reads day-story documents (a JSON array on standard input) as the dashboard does and tells
// each in both languages; any refused document or broken page ends the program with 1.
import { readFileSync } from "node:fs";
import { parseDayStory } from "../../src/screens/stories/dayStory";
import { buildStoryScenes, type StoryScene } from "../../src/screens/stories/storyScenes";

const documents: unknown[] = JSON.parse(readFileSync(0, "utf8"));
const problems: string[] = [];
const told: { date: string; pages: string[] }[] = [];

function textsOf(scene: StoryScene): string[] {
  return [
    scene.kicker,
    scene.info,
    scene.source,
    ...scene.title.map((s) => s.text),
    ...scene.rows.flatMap((r) => [r.label, ...r.values]),
    ...(scene.items ?? []).flatMap((i) => [i.title, i.sub]),
  ];
}

for (const data of documents) {
  const story = parseDayStory(data);
  if (!story) {
    problems.push(`refused: ${JSON.stringify(data).slice(0, 120)}`);
    continue;
  }
  for (const language of ["en", "hi"] as const) {
    const scenes = buildStoryScenes(story, language, {
      showWorkers: true,
      factoryName: "Factory",
      formatNumber: (n) => n.toLocaleString("en-IN"),
    });
    const kinds = scenes.map((s) => s.kind);
    if (kinds[0] !== "cover" || kinds[kinds.length - 1] !== "today")
      problems.push(`${story.local_date} ${language}: pages ${kinds.join(",")}`);
    for (const scene of scenes)
      for (const text of textsOf(scene))
        if (typeof text !== "string" || /undefined|NaN|\[object/.test(text))
          problems.push(`${story.local_date} ${language} ${scene.kind}: ${String(text)}`);
    if (language === "en") told.push({ date: story.local_date, pages: kinds });
  }
}

process.stdout.write(JSON.stringify({ told, problems }));
if (problems.length > 0) process.exitCode = 1;
