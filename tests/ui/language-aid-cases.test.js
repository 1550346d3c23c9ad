// Everyday cases of spell check and word prediction on the real Bokmål and
// Nynorsk data: correct sentences that once drew a false alarm, learner
// errors with the fix a student should see, and prediction contexts that
// must (or must not) change the first suggestion.
import test from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, diskFetch, hasRealData, UI_DIR } from './helpers/page.js';

const pages = {};
function realPage(lang) {
  pages[lang] ||= (async () => {
    const win = loadPage(undefined, { fetch: diskFetch(UI_DIR) });
    const v = win.__mirvelVocab;
    await v.loadLanguage(lang);
    const engine = win.__mirvelPredictionEngine;
    engine.setCurrentLang(lang);
    engine.refreshFromVocab();
    const bundle = v.getBundle();
    return { core: win.__mirvelSpellCore, bundle, engine };
  })();
  return pages[lang];
}

const findings = (page, text, lang) =>
  Array.from(page.core.check(text, page.bundle, { lang }), (f) => `${f.rule_id}: ${f.original} → ${f.fix}`);

// Correct sentences: no finding at all.
const CORRECT = {
  nb: [
    // adjective or participle before a noun, not a compound; de/dem, da/når and capitals where they are right
    'Vi så korte filmer i timen.',
    'Han er min beste venn.',
    'Den varme luften stiger opp.',
    'Vi kjøpte brukte klær på loppemarkedet.',
    'De store husene står tomme.',
    'Hva gjorde de i går?',
    'Jeg ga bøkene til de som ville ha dem.',
    'Om de kommer, blir vi glade.',
    'Jeg vet ikke når hun kom.',
    'Når vi var på hytta, badet vi hver dag.',
    'Når kom du hjem i går?',
    'Vi så f.eks. noen fugler kl. åtte.',
    'Han bor i 3. etasje.',
    '«Hei!» sa han.',
    'Hun elsker sitt liv.',
    'Han solgte sin gamle bil.',
    'Du må svinge til høyre ved butikken.', // "høyre" is Bokmål too
    'Vi vil fortsatt spille fotball etter skolen.', // "fortsatt" is no finite verb
    'Vi får lov til å være ute til klokka ti.',
    'Hvis du vil, kan du bli med oss på kino.', // modal before a comma
    'Hun kan, men hun vil ikke.',
    'Hun kan. Spiser du middag her?', // a modal does not reach into the next sentence
    'På den andre siden kan presset bli stort.', // noun subject in inverted order
    'Du kan for eksempel spørre læreren.',
    'Skriv en kort beskrivelse av boka.', // adjective that is also a noun
    'Vi har et stort hus og en fin hage.',
    'Det var en gang en gutt som het Ole.',
    'Han drikker en flaske vann hver dag.', // measure, not a split compound
    'Vi sees fredag kveld.',
    'Husk å skrive ut sidene før timen.', // particle, not a split compound
    'Han må alltid vaske opp etter middagen.',
    'Skolebussjåføren kjører forsiktig.', // compound of known words
    'Vi har turdager på skolen om høsten.', // short first part
    'Jeg glemte gymtøyet mitt.',
    'Han var vert for festen, og han blei glad.',
    'Jeg leser på min eBook om kvelden.', // mixed case: a name
    'Han sa at det også var fint.',
    // a conjunction or quantifier, and a clause's subject and verb, are no compound
    'Vi prøvde, men ingen svarte på meldingen.',
    'En karakter viser hva du kan.',
    'En maskin skriver teksten raskere enn oss.',
    'Vi lærte ved å prøve og feile.', // a fixed expression
    // abbreviations and names
    'Vi tok med mat, f.eks. brød, ost osv. og kom hjem kl. 18.',
    'Det kostet ca. 200 kr, dvs. mye, pga. prisen.',
    'Vi leste om Harry Potter og Ole Brumm i går.',
    'Ring evt. NRK eller NAV i morgen.',
    'Writer er et program. Jeg skriver i Writer hver dag.', // a name at a sentence start, by the rest of the text
    // words the lexicon lacks but builds: prefixes, "-løs", accents, hyphens
    'Velg en kantløs tabell med hyperkoblinger.',
    'Skjul eller gruppér kolonnene du ikke trenger.', // stress accent on a known word
    'Tallene står i sikk-sakk langs aksen.', // halves of a hyphenated word
    'Velg det fra sprettoppmenyen.', // a prefix inside a compound
    // two words that also make a compound, where they are no split compound
    'Vi kuttet eplet i små biter.', // adjective before its noun
    'Start med en vertikal linje.',
    'Med en kopi lager du et nytt dokument.', // finite verb before its subject
    'Vi skal lese bok i kveld.', // verb and object outside a noun phrase
    'De pleier å kjøre bil til byen.',
    'Ha en god dag!',
    'Jeg går i niende klasse og bor i tredje etasje.', // ordinals before their noun
    // real words that learners confuse, written right
    'Vi skal spise middag og se film.', // "og" between two infinitives
    'Jeg skal vaske opp og rydde.',
    'Hun liker å lese og skrive.',
    'Han prøvde og feilet.',
    'Vi satt og snakket lenge.',
    'Det var kaldt og blåste.',
    'Vis alle filene.', // "vis" as the imperative of "vise"
    'Vis menyen og velg en fil.',
    'Vis meg hvordan du gjør det.',
    'Da er jeg ferdig.',
    'Det er og blir en fin tradisjon.', // "og" before a finite verb
    'Vi gjorde det ferdig og gikk hjem.',
    'De tar lover og regler på alvor.',
    'Da jeg var liten, bodde vi på landet.',
    'Jeg ga broren min eple.', // possessive behind its noun
    'Hun tok med seg sitt nye hus.',
    // two words that make a compound, where they are none
    'Vi har tre hus og to biler.', // a number before what it counts
    'Spis maten din før den blir kald.', // an imperative before its object
    'Han er en norsk lærer som bor i Bergen.', // a language name as an adjective
    'Jeg leste en engelsk bok i ferien.',
    'Vi hadde engelsk i dag.',
    'Jeg ga mamma blomster.', // a family word used as a name
    'Vi gikk på kino fredag.', // a day after a noun
    'Han bor i raden nedenfor.', // a definite noun begins no compound
    'Alle rader brukes.', // nor does a plural
    'Hun kjøpte en flott kjole.', // an adjective that is also a noun
    'Der sto et stort tre.',
    'Vi trener hver dag.',
    'Mora mi jobber på sykehuset.',
    'Vi bygde et snøslott, og det var et spennende eventyr.',
    'Jeg fikk en sparkesykkel og en kjempefin dag.',
    'Vi spiste middag klokka fem og hadde norsk resten av dagen.', // time and quantity words
    'Tegn linjen, og han ga gutten ballen.', // an imperative; a definite noun first
    // split compounds: nouns that stay apart
    'Du kan åpne eller lagre makroer. For å lagre en makro åpner du menyen.', // a finite verb in the next sentence
    'Han gav katten mat fra skåla, og fotball er gøy.',
    'I 2020 fikk vi tre katter og en hund.',
    'Mamma kjøpte pappa en ny skjorte.',
    'Vi kan lese bøker hele dagen.', // an infinitive after a modal
    'Vi spiste middag dagen etter.', // a time word after a noun
    'Har du sett fotballkampen i går?', // a participle after "har"
    'Avhengig av konteksten gir en ekstra seksjon tilgang til disse funksjonene.', // after a verb of giving
    'Stykket begynner i en retning rett opp.', // an adverb after a noun
    'Vi kunne spise mat ute.', // a verb after a modal past form
    'Jeg lånte pappas jakke.', // a genitive of a family word
    'Vi så en stor flokk fugler.', // a measure and a plural
    'Etter kampen fikk alle et glass saft.',
    'Han kjøpte tog til bursdagen, og vi drikker vann hver dag.',
    'Vi tok et fly til Spania og spiste en banan og et rundstykke.', // new nouns keep their gender
    'Mange elever bør lese mer.', // a plural noun and its verb, no adjective
    'Vi drakk til slutt kaffe.', // a fixed phrase ends before the noun
    'Vi spiste i dag pizza.'
  ],
  nn: [
    // adjective or possessive, not a compound or the wrong gender
    'Eg ringde til bror min i går.',
    'Ho skal vinne kampen i morgon.', // an infinitive after a modal and its object
    'Vi drakk til slutt kaffi.',
    'Syster mi og bror min kjem i kveld.',
    'Dei gamle husa står tomme.',
    'Fleire foreldre køyrer borna sine til skulen.',
    'Eg gjer det éin gong om gongen.',
    'Når det fell mykje snø, blir vegane glatte.',
    'Ho fordeler arbeidet mellom elevane.',
    'Vi såg korte filmar i timen.',
    'Eg veit ikkje kva eg skal gjere.',
    'Korleis går det med deg no?',
    'Noko er gale, men nokon må hjelpe oss.',
    'Vi var i kyrkja ein gong i fjor.',
    'Kom heim før det blir mørkt.',
    'Det er kjekt å kasta stein på vatnet.', // a-infinitive
    'Du kan omforma teksten og setja inn ei unummerert oppføring med hyperlenkjer.',
    'Eg skriv til dykk fordi vegen er farleg. Vi håper de vil sjå på saka.', // "de" is "you" beside "dykk"
    'Dessutan må unge lære å bruke teknologien.', // modal, subject, infinitive: no split compound
    'Du treng berre gode sko, ei matpakke og litt tid.',
    'Så lenge ein tek omsyn til andre, går det bra.', // the pronoun "ein" before a verb
    'Byt ut ein tekst med ein annan tekst.', // masculine and feminine in Nynorsk
    'Hvis du vil, kan du bli med.'.replace('Hvis', 'Viss'),
    'Vi skar eplet i små bitar.',
    'Eg skal lese bok i kveld.',
    'Då eg kom heim, sov eg.',
    'Vi skal ete middag og sjå film.',
    'Vi har tre hus og to bilar.',
    'Han er ein norsk lærar.',
    'Ho kjøpte ein flott kjole.',
    'Dei spelar fotball kvar dag.', // a present form that is also a noun
    'Spelaren skal spele i morgon.',
    'Eg brukar mobilen kvar dag.',
    'Det står eit stort tre i hagen.',
    'Sjå på kvart felt.', // a determiner, not the noun "kvart"
    'Ho snakkar norsk heile dagen.',
    'Filmen var spennande, og elevane var glade.',
    'Eg har lagra versjonen, og vi åt middag klokka fem.', // a past form before a definite noun
    'Eg tek med dei gamle kleda mine. Helse bestefar og katten frå meg.', // a possessive in the sentence before
    'Vi kan lese bøker heile dagen.',
    'Han gav katten mat frå skåla.',
    'Har du sett fotballkampen i går?',
    'Startvinkelen byrjar i retning rett opp.',
    'Ho gav ein ekstra seksjon tilgang til funksjonane.',
    'Vi kunne ete mat ute, og eg drikk vatn kvar dag.',
    'Vi får vel sjå kva som skjer.', // the adverb "vel", not a present of "velje"
    'Har alle fått drakt? Har dei kjøpt billettane?', // a participle after "har" and its subject
    'Vi et frukost før skulen.', // "før" before its noun, not "førskulen"
    'Det er trist at ein ikkje får vere med. Han er ein ni år gamal gut.' // adverb, number: no adjective
  ]
};

// Learner errors: the first finding on the sentence and its fix.
const ERRORS = {
  nb: [
    // adjective agreement, de/dem, da/når, a small letter after a full stop, misspellings, possessives
    ['Vi bor i et stor hus.', 'adjective: stor → stort'],
    ['Det var en fint dag.', 'adjective: fint → fin'],
    ['Vi så mange fin bilder.', 'adjective: fin → fine'],
    ['Det gammel huset står tomt.', 'adjective: gammel → gamle'],
    ['Jeg så de på kino.', 'de-dem: de → dem'],
    ['Vi snakket med de etter timen.', 'de-dem: de → dem'],
    ['Dem kom for sent.', 'de-dem: Dem → De'],
    ['Hva gjorde dem i ferien?', 'de-dem: dem → de'],
    ['Når jeg var liten, bodde vi i Tromsø.', 'da-naar: Når → Da'],
    ['Vi dro hjem. etterpå spiste vi.', 'capital: etterpå → Etterpå'],
    ['Er du sulten? jeg kan lage mat.', 'capital: jeg → Jeg'],
    ['Det er sikert lurt.', 'misspelling: sikert → sikkert'],
    ['Jeg har vert i Spania.', 'misspelling: vert → vært'],
    ['Mann kan ikke vite alt.', 'misspelling: Mann → Man'],
    ['Han tok med sin venner.', 'possessive: sin → sine'],
    ['Har du sett mitt katt?', 'possessive: mitt → min'],
    ['Jeg har vasket bilen mitt.', 'possessive: mitt → min'],
    ['Der kan vi bader hele dagen.', 'modal_form: bader → bade'], // inverted order
    ['Vi skal ikke reiser i år.', 'modal_form: reiser → reise'], // adverb in between
    ['Hun kunne ikke kom på festen.', 'modal_form: kom → komme'], // past form
    ['Du må gjør leksene nå.', 'modal_form: gjør → gjøre'], // the common verb, not "gjø"
    ['Jeg har kjøpt et ny sykkel.', 'gender: et → en'], // adjective in between
    ['Vi tok skole bussen hjem.', 'sarskriving: skole bussen → skolebussen'],
    ['Jeg spiste en sjokolade kake.', 'sarskriving: sjokolade kake → sjokoladekake'],
    ['Vi så på fjernsyn programmet.', 'sarskriving: fjernsyn programmet → fjernsynsprogrammet'], // linking s
    ['Vi trenger en ny oppvask maskin.', 'sarskriving: oppvask maskin → oppvaskmaskin'],
    ['Han ventet ved buss stoppet.', 'sarskriving: buss stoppet → busstoppet'], // three s cut to two
    ['Hun la seg i den nye sove posen.', 'sarskriving: sove posen → soveposen'], // verb stem inside a noun phrase
    ['Jeg har en rød tann børste.', 'sarskriving: tann børste → tannbørste'],
    ['En fotball spiller kom inn på banen.', 'sarskriving: fotball spiller → fotballspiller'], // a finite verb follows
    ['Det var ogsaa fint.', 'typo: ogsaa → også'], // aa for å
    ['Det må vaere sant.', 'typo: vaere → være'],
    ['Vi gikk på frilfutsliv i helgen.', 'typo: frilfutsliv → friluftsliv'], // whole lexicon
    ['Jeg vet ikke vordan det gikk.', 'typo: vordan → hvordan'], // sound-alike
    ['Vi gikk til skollen sammen.', 'typo: skollen → skolen'],
    ['Mikkelsn kom sent.', 'typo: Mikkelsn → Mikkelsen'], // a capital at a sentence start alone is no name
    // a listed word or a compound of common words before one built from odd lexicon words
    ['Vi hadde mange skoledger igjen.', 'typo: skoledger → skoledager'], // not "skol" + "egder"
    ['Vi møttes om etterjiddagen.', 'typo: etterjiddagen → ettermiddagen'],
    ['Hele sommerferrien var fin.', 'typo: sommerferrien → sommerferien'],
    // misspellings that must not pass as compounds of short parts
    ['Vi gikk ut i nautren.', 'typo: nautren → naturen'],
    ['Det var kaldt om kvedlen.', 'typo: kvedlen → kvelden'],
    ['Åpne dialogvindiet igjen.', 'typo: dialogvindiet → dialogvinduet'],
    ['Eg liker å gå på ski.', 'dialect-mix: Eg → Jeg'],
    // real words that learners confuse
    ['Vi gikk ut å spilte fotball.', 'word-confusion: å → og'],
    ['Han sitter å leser.', 'word-confusion: å → og'],
    ['Jeg prøver og lese mer.', 'word-confusion: og → å'],
    ['Kan du hjelpe meg og lage en plan?', 'word-confusion: og → å'], // across the object
    ['Klarte ikke og åpne filen.', 'word-confusion: og → å'],
    ['Trykk her for og vise bildet.', 'word-confusion: og → å'], // after a preposition
    ['Det er vanskelig og skrive dikt.', 'word-confusion: og → å'],
    ['Jeg lurer på hvordan det er og flytte.', 'word-confusion: og → å'],
    ['Nettet gjør det lettere og holde kontakten.', 'word-confusion: og → å'],
    ['Klikk her for og opprette en ny mappe.', 'word-confusion: og → å'], // a verb the dictionary lacks
    ['Vil du begynne og jobbe nå?', 'word-confusion: og → å'],
    ['Vis du kommer, blir jeg glad.', 'word-confusion: Vis → Hvis'],
    ['Vis filen ikke er lagret, går den tapt.', 'word-confusion: Vis → Hvis'],
    ['Da jeg kommer hjem i morgen, skal jeg sove.', 'da-naar: Da → Når'],
    ['Han vasket sin hus.', 'possessive: sin → sitt'],
    ['Hun leste sitt bok.', 'possessive: sitt → sin'],
    // gender: a noun the dictionary once lacked, an adjective that is also a
    // noun, a noun that is also a verb form
    ['Det står en tre i hagen.', 'gender: en → et'],
    ['Jeg fikk en flott armbånd av mormor.', 'gender: en → et'],
    ['Vi fikk et ny lærer i høst.', 'gender: et → en'],
    ['Vi lagde en stort snøslott i hagen.', 'gender: en → et'], // a compound by its last part
    // split compounds: a stem or noun before a definite noun, a noun that is
    // also an imperative, school subjects, two bare nouns after a verb
    ['Jeg tok på meg regn jakken.', 'sarskriving: regn jakken → regnjakken'],
    ['Han la mobilen på natt bordet.', 'sarskriving: natt bordet → nattbordet'],
    ['Vi spilte brett spill hele kvelden.', 'sarskriving: brett spill → brettspill'],
    ['Vi har norsk prøve i morgen.', 'sarskriving: norsk prøve → norskprøve'],
    ['Jeg glemte gym tøyet mitt.', 'sarskriving: gym tøyet → gymtøyet'],
    ['Han har sommer jobb i butikken.', 'sarskriving: sommer jobb → sommerjobb'],
    ['Bestefar har et stort eple tre i hagen.', 'sarskriving: eple tre → epletre'], // "tre" after a noun is a tree
    ['Fotball treningen varte i to timer.', 'sarskriving: Fotball treningen → Fotballtreningen'], // a bare noun before a definite one
    // the subject of a clause, a time word after a stem, after "har", a
    // possessive, a weak adjective or "mange", a first part no word alone
    ['Jule kvelden er den fineste kvelden.', 'sarskriving: Jule kvelden → Julekvelden'],
    ['Skole dagen slutter klokka tre.', 'sarskriving: Skole dagen → Skoledagen'],
    ['Vi liker fotball, men fotball trening er slitsomt.', 'sarskriving: fotball trening → fotballtrening'],
    ['Fotball laget vårt tapte.', 'sarskriving: Fotball laget → Fotballaget'],
    ['Det var en tung arbeids dag.', 'sarskriving: arbeids dag → arbeidsdag'],
    ['Vi leste bøker i fri tiden.', 'sarskriving: fri tiden → fritiden'],
    ['Vi har spise pause nå.', 'sarskriving: spise pause → spisepause'],
    ['Jeg har tannlege time etter skolen.', 'sarskriving: tannlege time → tannlegetime'],
    ['Mine klasse venner kommer i kveld.', 'sarskriving: klasse venner → klassevenner'],
    ['Vår norsk lærer heter Kari.', 'sarskriving: norsk lærer → norsklærer'],
    ['De gamle skole sekkene ligger i boden.', 'sarskriving: skole sekkene → skolesekkene'],
    ['Vi kjøpte nye fotball treningsdrakter.', 'sarskriving: fotball treningsdrakter → fotballtreningsdrakter'],
    ['Det lå mange seil båter ved kaia.', 'sarskriving: seil båter → seilbåter'],
    ['Hunden spiste fra mat skåla.', 'sarskriving: mat skåla → matskåla'],
    ['Vi fikk en hunde valp.', 'sarskriving: hunde valp → hundevalp'],
    ['Hver skole dag er lang.', 'sarskriving: skole dag → skoledag'],
    ['Hun går på svømme trening.', 'sarskriving: svømme trening → svømmetrening'],
    ['Jeg fikk en ny skole sekk.', 'sarskriving: skole sekk → skolesekk'], // after an article and an adjective
    ['Han kjøpte tog billetter til Bergen.', 'sarskriving: tog billetter → togbilletter'], // a noun that is a verb too
    ['Jeg synes mobil bruk er et problem.', 'sarskriving: mobil bruk → mobilbruk'],
    ['Vi skal på klasse tur til Bergen.', 'sarskriving: klasse tur → klassetur'], // a short last part
    ['Hun mistet gym posen sin.', 'sarskriving: gym posen → gymposen'],
    ['Vi kjøpte trenings drakter til laget.', 'sarskriving: trenings drakter → treningsdrakter'], // linking s
    ['Jeg spiller data spill hver helg.', 'sarskriving: data spill → dataspill'], // nouns the dictionary lacked
    ['Vi spiste havre grøt.', 'sarskriving: havre grøt → havregrøt'],
    // Nynorsk words in Bokmål: common words, endings, "kvar" before a noun
    ['Hun trur at det blir regn.', 'dialect-mix: trur → tror'],
    ['Det var ein fin dag.', 'dialect-mix: ein → en'],
    ['Vi trener kvar dag.', 'dialect-mix: kvar → hver'],
    ['Mora mi jobbar på sykehuset.', 'dialect-mix: jobbar → jobber'],
    ['Det var vanskeleg å forstå oppgaven.', 'dialect-mix: vanskeleg → vanskelig'],
    ['Filmen var spennande.', 'dialect-mix: spennande → spennende']
  ],
  nn: [
    // adjective agreement, da/når, a small letter after a full stop, misspellings, possessives, endings
    ['Vi bur i eit stor hus.', 'adjective: stor → stort'],
    ['Den stor hunden gøydde.', 'adjective: stor → store'],
    ['Når eg var liten, budde vi i Bergen.', 'da-naar: Når → Då'],
    ['Vi drog heim. etterpå åt vi.', 'capital: etterpå → Etterpå'],
    ['Eg har vort i Spania.', 'misspelling: vort → vore'],
    ['Ho las sin bok.', 'possessive: sin → si'],
    ['Ho gløymde boka sin.', 'possessive: sin → si'],
    ['Vi besøkte syster mitt.', 'possessive: mitt → mi'],
    ['Husene i gata er gamle.', 'nn-endings: Husene → Husa'],
    ['Eg las boken i ferien.', 'nn-endings: boken → boka'],
    ['Der kan vi badar heile dagen.', 'modal_form: badar → bade'],
    ['Vi skal ikkje reiser i år.', 'modal_form: reiser → reise'],
    ['Vi tok skule bussen heim.', 'sarskriving: skule bussen → skulebussen'],
    ['Vi treng ein ny vaske maskin.', 'sarskriving: vaske maskin → vaskemaskin'], // e-infinitive beside "å vaska"
    ['Han venta ved buss stoppet.', 'sarskriving: buss stoppet → busstoppet'],
    ['Vi var hjemme heile dagen.', 'dialect-mix: hjemme → heime'],
    ['Du kan merkja området med musa.', 'typo: merkja → merka'], // older j-form
    ['Dei sa at de kom seint.', 'dialect-mix: de → dei'],
    ['Eg har kjøpt eit ny sykkel.', 'gender: eit → ein'],
    ['Vi gjekk ut å spelte fotball.', 'word-confusion: å → og'],
    ['Eg prøver og lese meir.', 'word-confusion: og → å'],
    ['Vis du kjem, blir eg glad.', 'word-confusion: Vis → Viss'],
    ['Då eg kjem heim i morgon, skal eg sove.', 'da-naar: Då → Når'],
    ['Han vaska sin hus.', 'possessive: sin → sitt'],
    // the other present form of a verb, also where it is a noun
    ['I morgon skal eg spelar fotball.', 'modal_form: spelar → spele'],
    ['Ho vil ikkje brukar mobilen i timen.', 'modal_form: brukar → bruke'],
    ['Det står ein tre i hagen.', 'gender: ein → eit'],
    ['Eg fekk ein flott armband av mormor.', 'gender: ein → eit'],
    ['Vi laga ein stort snøslott i hagen.', 'gender: ein → eit'],
    ['Ho et i skule kantina.', 'sarskriving: skule kantina → skulekantina'], // by compound analysis
    ['Eg gløymde gym kleda mine.', 'sarskriving: gym kleda → gymkleda'],
    ['Eg tok på meg regn jakka.', 'sarskriving: regn jakka → regnjakka'],
    ['Jule kvelden er den finaste kvelden.', 'sarskriving: Jule kvelden → Julekvelden'],
    ['Skule dagen sluttar klokka tre.', 'sarskriving: Skule dagen → Skuledagen'],
    ['Ho las bøker i fri tida.', 'sarskriving: fri tida → fritida'],
    ['Vi har mat pause no.', 'sarskriving: mat pause → matpause'],
    ['Vår norsk lærar heiter Kari.', 'sarskriving: norsk lærar → norsklærar'],
    ['Dei gamle skule sekkane ligg i boden.', 'sarskriving: skule sekkane → skulesekkane'],
    ['Det låg mange segl båtar ved kaia.', 'sarskriving: segl båtar → seglbåtar'],
    ['Vi fekk ein hunde kvalp.', 'sarskriving: hunde kvalp → hundekvalp'],
    ['Kvar skule dag er lang.', 'sarskriving: skule dag → skuledag'],
    ['Ho går på symje trening.', 'sarskriving: symje trening → symjetrening'],
    ['Han kjøpte tog billettar til Bergen.', 'sarskriving: tog billettar → togbillettar'],
    ['Eg fekk ein ny skule sekk.', 'sarskriving: skule sekk → skulesekk'],
    ['Vi skal på klasse tur i morgon.', 'sarskriving: klasse tur → klassetur'],
    ['Eg synest mobil bruk er eit problem.', 'sarskriving: mobil bruk → mobilbruk'],
    ['Vi laga havre graut til frukost.', 'sarskriving: havre graut → havregraut'],
    // Bokmål words in Nynorsk
    ['Vi skal reise fra Oslo på fredag.', 'dialect-mix: fra → frå'],
    ['Ho tror at det blir regn i morgon.', 'dialect-mix: tror → trur'],
    ['Mora mi jobber på sjukehuset.', 'dialect-mix: jobber → jobbar'],
    ['Det var vanskelig å forstå oppgåva.', 'dialect-mix: vanskelig → vanskeleg'],
    ['Elevene var glade.', 'dialect-mix: Elevene → Elevane']
  ]
};

for (const lang of ['nb', 'nn']) {
  const skip = !hasRealData(lang) && `no ${lang} data yet`;

  test(`${lang}: correct everyday sentences give no finding`, { skip }, async () => {
    const page = await realPage(lang);
    for (const text of CORRECT[lang]) assert.deepEqual(findings(page, text, lang), [], text);
  });

  test(`${lang}: learner errors give the right fix first`, { skip }, async () => {
    const page = await realPage(lang);
    for (const [text, expected] of ERRORS[lang]) {
      const found = findings(page, text, lang);
      if (expected === null) assert.deepEqual(found, [], text);
      else assert.equal(found[0], expected, `${text}: ${found.join('; ')}`);
    }
  });
}

test('nb: suggestions come from the whole lexicon, first the likely word', { skip: !hasRealData('nb') && 'no Bokmål data yet' }, async () => {
  const page = await realPage('nb');
  const suggestions = (text) => {
    const f = Array.from(page.core.check(text, page.bundle, { lang: 'nb' })).find((x) => x.priority === 50);
    return f ? Array.from(f.suggestions, (s) => s.toLowerCase()) : [];
  };
  // a compound with one misspelt part, a misspelt inflected form, a keyboard slip
  for (const [text, word] of [['Hovedintervalet er langt.', 'hovedintervallet'], ['Vi så kattenn.', 'katten'],
    ['Jeg liker sjokolqde.', 'sjokolade']]) {
    assert.ok(suggestions(text).slice(0, 3).includes(word), `${text}: ${suggestions(text).join(', ')}`);
  }
  // aa/ae/oe spellings are no longer words, while words with "aa" across a compound seam are
  assert.equal(page.bundle.knownWords.isKnown('ogsaa'), false);
  assert.equal(page.bundle.validWords.has('gjore'), false);
});

// [text before the caret, first suggestion or a predicate on the list]
const PREDICTION = [
  // context changes the first suggestion
  ['Der kan vi ba', (list) => list[0].display === 'bade' || list[0].type === 'base' && list[0].bank === 'verbbank'],
  ['Jeg kan ikke sp', (list) => ['spise', 'spille', 'spørre'].includes(list[0].display)],
  ['Vi ba', (list) => list[0].type === 'conjugation'],
  // and where it must not: the modal is out of reach
  ['Vi skal besøke beste', (list) => !(list[0].bank === 'verbbank' || list[0].formKey === 'infinitiv') &&
    list.slice(0, 3).some((s) => s.display === 'bestemor')],
  ['Hvis du vil, ka', (list) => list[0].display === 'kan'],
  ['Mange nordmenn ha', (list) => ['har', 'ha'].includes(list[0].display)],
  ['Lillebroren min ha', (list) => list.slice(0, 3).some((s) => s.display === 'har')], // possessive behind its noun
  ['Etter en lang tu', (list) => list[0].display === 'tur'], // base noun agrees with "en"
  // a participle behind "har" and an adverb or an inverted subject, not the present
  ['Jeg har ikke gj', (list) => list[0].display === 'gjort'],
  ['Jeg har aldri s', (list) => list[0].display === 'sett'],
  ['Vi snakket om no', (list) => list.slice(0, 3).some((s) => s.display === 'noe')], // pronoun after a preposition
  ['Kan du komme hjem til m', (list) => list[0].display === 'meg'], // its object form
  // a past tense earlier in the text only leans: "har" stays among the first
  ['Takk for kortet du sendte meg. Jeg ble veldig glad for pengene, og jeg h',
    (list) => list.slice(0, 3).some((s) => s.display === 'har')],
  // a long word of the lexicon ranks by the noun it ends in, not by its length
  ['Vi har lange skoleda', (list) => ['skoledagen', 'skoledager', 'skoledagene'].includes(list[0].display)],
  // a new compound of a typed head never goes before a word the student has written
  ['Mange elever har mobilforbud. Et mobilf', (list) => list[0].display === 'mobilforbud'],
  // two typed letters that start a misspelling are no misspelling yet
  ['so', (list) => list.every((s) => s.type !== 'typo')]
];

test('nb: prediction follows the context where it applies, and only there', { skip: !hasRealData('nb') && 'no Bokmål data yet' }, async () => {
  const { engine } = await realPage('nb');
  for (const [text, check] of PREDICTION) {
    // the ranked list, before words that save no key press are left out
    const list = Array.from(engine.predictFromContext(engine.getTextContext(text, 'nb'), text));
    assert.ok(list.length > 0 && check(list), `${text}: ${list.slice(0, 4).map((s) => `${s.display}/${s.type}`).join(', ')}`);
  }
});

// What the list may show a pupil, on the real data: [language, text before
// the caret, check of the shown words, what it is about].
const SCHOOL_FIT = [
  ['nb', 'sek', (list) => !list.some((s) => /^sex/.test(s.display)), 'no sexual word for the letters of an ordinary one'],
  ['nb', 'knu', (list) => !list.some((s) => /^knull/.test(s.display)), 'a crude word is never offered'],
  ['nb', 'Kan d', (list) => !list.some((s) => /^drit/.test(s.display)), 'nor a crude verb where a verb is due'],
  ['nb', 'Vil du dri', (list) => list.length > 0 && !list.some((s) => /^drit/.test(s.display)), 'nor its noun'],
  ['nb', 'Vi var og', (list) => list[0].display === 'også' && !list.some((s) => /aa/.test(s.display)),
    'no spelling from before the reform'],
  ['nb', 'Kan du ', (list) => !list.some((s) => /^(kan|vil|skal|må|bør|kunne|ville|skulle|måtte|burde)$/.test(s.display)),
    'no modal after a modal'],
  ['nb', 'Vi så en ', (list) => list.length > 0 && !list.some((s) => s.bank === 'verbbank' || s.type === 'conjugation'),
    'no verb right after an article'],
  ['nb', 'Vi gleder oss til sommerf', (list) => list.slice(0, 3).some((s) => s.display === 'sommerferien'),
    'everyday school words are known'],
  ['nb', 'Vi har fått mobilforb', (list) => list[0].display === 'mobilforbud', 'a school compound'],
  ['nn', 'Det er fle', (list) => list[0].display === 'fleire', 'Nynorsk school words are known'],
  ['nb', 'kansj', (list) => list[0].display === 'kanskje' && list[0].correction === true,
    'a suggestion that does not start with the typed letters is marked as a correction'],
  ['nb', 'Vi gleder oss til som', (list) => list.every((s) => s.display.toLowerCase().startsWith('som') || s.correction),
    'every other suggestion starts with the typed letters']
];

test('prediction offers a pupil only what fits school and the words before', async (t) => {
  for (const [lang, text, check, why] of SCHOOL_FIT) {
    if (!hasRealData(lang)) {
      t.diagnostic(`no ${lang} data`);
      continue;
    }
    const { engine } = await realPage(lang);
    const list = Array.from(engine.predict(text));
    assert.ok(check(list), `${why}: ${text} → ${list.slice(0, 6).map((s) => s.display).join(', ')}`);
  }
});
