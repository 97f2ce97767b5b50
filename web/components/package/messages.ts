// The messages the package page rotates through while a run works, by pack type.
import { compositionOf, type MessageList } from "@/lib/packaging/composition";

const GENERAL = [
  "packing_with_love",
  "organizing_files",
  "convincing_bits",
  "reminding_files_who_is_boss",
  "ensuring_nothing_explodes",
  "shaking_off_digital_dust",
  "applying_magic",
  "pushing_pixels",
  "giving_files_some_love",
  "making_things_look_easy",
  "merging_creativity_and_code",
  "keeping_bugs_away",
  "having_a_coffee_break",
  "asking_redstone_for_help",
  "ensuring_compatibility",
  "following_the_manual",
  "loading_fun",
  "arranging_zeros_and_ones",
  "packing_like_theres_no_tomorrow",
  "hoping_nothing_breaks",
  "preparing_the_magic",
  "turning_ideas_into_reality",
  "reassuring_the_files",
  "shaping_creativity",
  "preventing_errors_from_escaping",
  "injecting_digital_creativity",
  "cooking_files_to_perfection",
  "optimizing_for_better_experience",
  "teaching_files_to_work_together",
  "establishing_code_connections",
  "diving_into_a_sea_of_data",
].map((key) => `pack.progressMessages.${key}`);

const list = (group: string, keys: string[]) => keys.map((key) => `pack.${group}.${key}`);

const WORLD = list("packagingWorldPackMessages", [
  "explore_new_worlds",
  "create_new_horizons",
  "craft_your_own_legend",
  "unlock_hidden_secrets",
  "adventure_is_waiting",
]);
const SKIN = list("packagingSkinPackMessages", [
  "express_your_style",
  "choose_your_look",
  "transform_your_avatar",
  "show_your_creativity",
  "personalize_your_journey",
]);
const RESOURCE = list("packagingResourcePackMessages", [
  "enhance_your_experience",
  "bring_worlds_to_life",
  "transform_gameplay",
  "detail_in_every_pixel",
  "design_the_ultimate_world",
]);
const MASHUP = list("packagingMashupMessages", [
  "create_the_ultimate_combo",
  "unite_creativity",
  "redefine_your_world",
  "merge_the_best_elements",
  "mashup_magic",
]);
const ADDON = list("packagingAddonMessages", [
  "creating_new_experiences",
  "unlock_endless_possibilities",
  "expand_your_world",
  "customize_your_gameplay",
  "bring_your_ideas_to_life",
]);

const LISTS: { readonly [L in MessageList]: readonly string[] } = {
  world: WORLD,
  skin: SKIN,
  resourcePack: RESOURCE,
  mashup: MASHUP,
  addon: ADDON,
};

export const GENERAL_MESSAGES: readonly string[] = GENERAL;

/** The keys a tick picks from: the pack type's own once the checks have passed, else the general ones. */
export function messageKeys(packType: string | undefined, passedForPackaging: boolean): readonly string[] {
  const list = compositionOf(packType)?.messages;
  return passedForPackaging && list ? LISTS[list] : GENERAL;
}

/** The rotation's period, drawn once per showing: uniformly between 700 and 1500 ms. */
export const rotationPeriod = (random: () => number = Math.random) => 700 + random() * 800;
